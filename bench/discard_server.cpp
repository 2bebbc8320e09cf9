// The yardstick for the emulator's upload speed: the same HTTP library, answering every POST
// after reading its body and dropping it. Usage: discard_server PORT (0 picks a free one); prints
// "listening on http://127.0.0.1:PORT" once it serves.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 0;
    httplib::Server server;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000000);
    server.Post(".*", [](const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader& reader) {
        std::size_t size = 0;
        auto count = [&](const char*, std::size_t n) {
            size += n;
            return true;
        };
        // A form goes through the library's form reader, as uploads to the emulator do.
        if (req.is_multipart_form_data()) {
            reader([](const httplib::MultipartFormData&) { return true; }, count);
        } else {
            reader(count);
        }
        res.set_content("{\"size\":" + std::to_string(size) + "}", "application/json");
    });
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
