#include <gtest/gtest.h>

#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "support/GuiHelpers.h"

namespace tessaly {
namespace {

// The loopback server and the headless browser that the browser tests stand on.
TEST(Harness, HeadlessChromiumLoadsAPageFromTheLoopbackServer) {
    test::LoopbackHttpServer server(TESSALY_TEST_DATA "/pages");
    test::HeadlessChromium chromium({server.origin() + "/three-images.html"});
    ASSERT_TRUE(chromium.started());
    EXPECT_TRUE(test::pumpUntil([&] { return !server.requestsTo("/red.png").isEmpty(); }, 20000));
    EXPECT_EQ(server.requestsTo("/three-images.html").value(0).method, "GET");
}

}  // namespace
}  // namespace tessaly
