// Origins as browsers send them, and as the operator names them.
#include <gtest/gtest.h>

#include "server/origin.h"

namespace {

// Checks that NormalOrigin brings equivalent origins to one spelling, with scheme and host in
// lower case and neither a default port nor a final slash, and gives no value for text that is not
// an origin. OwnOrigins must list the server's own origins in that same spelling.
TEST(Origin, OriginsAreComparedAsBrowsersWriteThem) {
    const struct {
        const char* text;
        const char* normal;  // null: not an origin
    } cases[] = {
        {"https://play.example.org", "https://play.example.org"},
        {"HTTPS://Play.Example.ORG/", "https://play.example.org"},
        {"https://play.example.org:443", "https://play.example.org"},
        {"http://play.example.org:443", "http://play.example.org:443"},
        {"http://127.0.0.1:80", "http://127.0.0.1"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"play.example.org", nullptr},
        {"https://", nullptr},
        {"https://play.example.org/page", nullptr},
        {"https://play.example.org:0", nullptr},
        {"https://play.example.org:65536", nullptr},
        {"https://play.example.org:", nullptr},
        {"https://user@play.example.org", nullptr},
        {"http://[::1", nullptr},
        {"null", nullptr},
    };
    for (const auto& c : cases) {
        const auto normal = server::NormalOrigin(c.text);
        if (c.normal == nullptr) {
            // The value is read only when the expectation fails, which is when there is one.
            EXPECT_FALSE(normal) << c.text << " read as " << *normal;
        } else {
            // The fallback word turns a missing value into an ordinary mismatch instead of a read
            // of an empty optional.
            EXPECT_EQ(normal.value_or("nothing"), c.normal) << c.text;
        }
    }
}

TEST(Origin, TheServersOwnAreItsAddressAndOnLoopbackItsOtherNames) {
    using Origins = std::vector<std::string>;
    EXPECT_EQ(server::OwnOrigins("192.0.2.7", 8080), Origins{"http://192.0.2.7:8080"});
    // The address listened on comes first, and port 80 is left out as the default for http.
    EXPECT_EQ(server::OwnOrigins("127.0.0.1", 80), (Origins{"http://127.0.0.1", "http://localhost", "http://[::1]"}));
    EXPECT_EQ(server::OwnOrigins("::1", 8080),
              (Origins{"http://[::1]:8080", "http://localhost:8080", "http://127.0.0.1:8080"}));
}

}  // namespace
