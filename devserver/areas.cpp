// The server areas of the development server, one line each; each area's routes live in a file
// of their own.
#include "devserver/dev_server.h"

namespace devserver {

void installContentRoutes(Routes& routes);
void installAdRoutes(Routes& routes);

const std::vector<Area>& areas() {
    static const std::vector<Area> list = {
        {"content", installContentRoutes},
        {"ads", installAdRoutes},
    };
    return list;
}

}  // namespace devserver
