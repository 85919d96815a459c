/* The reference for the start-up benchmark: a plain GTK 3 window of a given size whose one drawing
 * area paints a colour. It writes "frame" to standard error each time it has drawn, as the
 * program's desktop host does with its event log on.
 *
 *   plain_window WIDTH HEIGHT [header]
 *
 * With "header" the window also has a header bar like the program's (a title, a subtitle and two
 * buttons with text): what that costs GTK itself.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gboolean draw(GtkWidget *area, cairo_t *cr, gpointer data) {
    (void)area;
    (void)data;
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_paint(cr);
    fputs("frame\n", stderr);
    return TRUE;
}

static void addHeaderBar(GtkWidget *window, int width, int height) {
    GtkWidget *header = gtk_header_bar_new();
    char subtitle[64];
    snprintf(subtitle, sizeof subtitle, "iphone6 · %d × %d", width, height);
    gtk_header_bar_set_title(GTK_HEADER_BAR(header), "PartyGame");
    gtk_header_bar_set_subtitle(GTK_HEADER_BAR(header), subtitle);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), gtk_button_new_with_label("✕"));
    gtk_header_bar_pack_end(GTK_HEADER_BAR(header), gtk_button_new_with_label("Shake"));
    gtk_window_set_titlebar(GTK_WINDOW(window), header);
}

int main(int argc, char **argv) {
    int width = argc > 2 ? atoi(argv[1]) : 375;
    int height = argc > 2 ? atoi(argv[2]) : 667;
    gtk_init(NULL, NULL);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "plain window");
    if (argc > 3 && strcmp(argv[3], "header") == 0) addHeaderBar(window, width, height);
    GtkWidget *area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, width, height);
    g_signal_connect(area, "draw", G_CALLBACK(draw), NULL);
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
