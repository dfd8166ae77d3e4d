// A second program that files pages, for the test of several computers filing at once:
//   album_filer PLACE ALBUM COUNT NAME START_FILE
// waits until START_FILE exists, then files COUNT pages named NAME-1 ... into the album through
// the album store, as the add window does. Prints each failure; the exit status is the number of
// pages not filed (0: all filed).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "album_store/AlbumStore.h"
#include "postgres/AlbumDatabaseOpening.h"

using namespace tessaly;

namespace {
class NoPrompts : public Prompts {
public:
    MsgAnswer messageBox(const std::string& text, const std::string&, MsgIcon, MsgButtons) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return MsgAnswer::Ok;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: album_filer PLACE ALBUM COUNT NAME START_FILE\n");
        return 255;
    }
    const std::string place = argv[1];
    const int album = std::stoi(argv[2]);
    const int count = std::stoi(argv[3]);
    const std::string name = argv[4];
    SharedState state;
    NoPrompts prompts;
    try {
        state.AlbumConnection = openAlbumDatabase(place);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 255;
    }
    AlbumStore store(state, prompts);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(argv[5]) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int failed = 0;
    for (int i = 1; i <= count; ++i) {
        state.PageAddress = "host/" + name + "-" + std::to_string(i) + ".html";
        state.PageFileName = "http://" + state.PageAddress;
        state.PageFileTitle = name;
        std::string reason;
        if (!store.InsertPage(album, AlbumType::Pictures, false, {}, &reason)) {
            std::fprintf(stderr, "%s: %s\n", state.PageAddress.c_str(), reason.c_str());
            ++failed;
        }
    }
    return std::min(failed, 254);
}
