# The desktop host's window test: a driver app in the real GTK window, a loopback page server and
# the script that runs them under xvfb-run and drives the window with xdotool. Each waits for what
# it looks at; the time-outs leave room for a machine busy with twice its cores' work.
add_executable(desktop_host_driver ${CMAKE_CURRENT_LIST_DIR}/desktop_driver.cpp)
target_include_directories(desktop_host_driver PRIVATE ${PG_ROOT})
# On the kit library, as the program: the window and the web engine are the program's own modules.
target_link_libraries(desktop_host_driver PRIVATE kit_shared kit_host_headless kit_services kit_net
    kit_media kit_ui)
add_dependencies(desktop_host_driver ${PG_DESKTOP_MODULES})

add_executable(desktop_page_server ${CMAKE_CURRENT_LIST_DIR}/desktop_page_server.cpp)
target_link_libraries(desktop_page_server PRIVATE PkgConfig::HTTPLIB Threads::Threads)

add_test(NAME desktop_host_window
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/desktop_host_test.sh
        $<TARGET_FILE:desktop_host_driver> $<TARGET_FILE:desktop_page_server>
        ${CMAKE_BINARY_DIR}/desktop_host_test)
set_tests_properties(desktop_host_window PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 600
    ENVIRONMENT "PARTYGAME_RESOURCES=${PG_ROOT}/resources")

# The program itself in the window, once it is built with the desktop host.
if(TARGET partygame)
    add_test(NAME desktop_host_program
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/desktop_app_test.sh
            $<TARGET_FILE:partygame> $<TARGET_FILE:desktop_page_server>
            ${CMAKE_BINARY_DIR}/desktop_app_test)
    set_tests_properties(desktop_host_program PROPERTIES
        SKIP_RETURN_CODE 77
        TIMEOUT 600
        ENVIRONMENT "PARTYGAME_RESOURCES=${PG_ROOT}/resources")
endif()

# The same on a screen of twice the pixel density: the window is drawn at device pixels.
add_test(NAME desktop_host_window_hidpi
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/desktop_host_test.sh
        $<TARGET_FILE:desktop_host_driver> $<TARGET_FILE:desktop_page_server>
        ${CMAKE_BINARY_DIR}/desktop_host_test_hidpi)
set_tests_properties(desktop_host_window_hidpi PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 600
    ENVIRONMENT "PARTYGAME_RESOURCES=${PG_ROOT}/resources;GDK_SCALE=2;DESKTOP_HOST_TEST_SCREEN=2560x2048x24")
