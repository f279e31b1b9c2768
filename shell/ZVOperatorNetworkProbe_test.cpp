/*
 * Checks the probe's parsing on a table of redirect queries, first directly and then through real
 * HTTP redirects served by the test portal. Running one table through parseRedirectUrl(),
 * probeSynchronously() and probe() shows that the three agree. The last test covers stopping
 * part-way and URLs that are no probe address.
 */
#include "shell/ZVOperatorNetworkProbe.h"

#include <gtest/gtest.h>

#include "shell/testing/ShellTestFixture.h"

namespace {

using zvtest::Answer;
using Values = ZVOperatorNetworkProbe::Values;

// The query is put after "?" in a redirect URL; expected holds an empty text for a value that is
// absent or must be refused.
struct ParseCase {
    const char* name;
    const char* query;
    Values expected;
};

const std::vector<ParseCase>& parseCases() {
    // Decoding happens once and after the split: %252E becomes %2E, not a dot, and %26 becomes an
    // "&" inside the value, so both fail the pattern. For repeated names a malformed later value
    // still replaces a good earlier one, which is why "zz" leaves the MAC empty.
    static const std::vector<ParseCase> cases = {
        {"both names", "apip=10.1.2.3&apmac=aa-bb-cc-dd-ee-0f", {"10.1.2.3", "aa-bb-cc-dd-ee-0f"}},
        {"colons", "x=1&apmac=AA:BB:CC:DD:EE:0F&apip=192.168.0.1", {"192.168.0.1", "AA:BB:CC:DD:EE:0F"}},
        {"only the MAC", "apmac=aa-bb-cc-dd-ee-0f", {"", "aa-bb-cc-dd-ee-0f"}},
        {"only the address", "apip=10.1.2.3", {"10.1.2.3", ""}},
        {"both names in one piece: the address only", "apip=10.1.2.3apmac=aa-bb-cc-dd-ee-0f", {"", ""}},
        {"both names in one piece, address first", "apmac=aa-bb-cc-dd-ee-0fapip=10.1.2.3", {"10.1.2.3", ""}},
        {"encoded values", "apip=10%2E1%2E2%2E3&apmac=aa%3Abb%3Acc%3Add%3Aee%3A0f", {"10.1.2.3", "aa:bb:cc:dd:ee:0f"}},
        {"decoded once only", "apip=10%252E1%252E2%252E3", {"", ""}},
        {"address out of range", "apip=999.1.2.3&apmac=aa-bb-cc-dd-ee-0f", {"", "aa-bb-cc-dd-ee-0f"}},
        {"address with a hidden line end", "apip=10.1.2.3%0A", {"", ""}},
        {"address not dotted", "apip=167837955", {"", ""}},
        {"IPv6 address", "apip=::1", {"", ""}},
        {"MAC with mixed separators", "apmac=aa-bb:cc-dd-ee-0f", {"", ""}},
        {"MAC too long", "apmac=aa-bb-cc-dd-ee-0f-11", {"", ""}},
        {"markup", "apip=%27%3Bdrop&apmac=%3Cscript%3E", {"", ""}},
        {"\"&\" inside a value", "apip=10.0.0.1%26x%3D1", {"", ""}},
        {"repeated names: the last wins",
         "apip=10.0.0.1&apip=10.0.0.2&apmac=aa-bb-cc-dd-ee-01&apmac=zz",
         {"10.0.0.2", ""}},
        {"empty", "", {"", ""}},
    };
    return cases;
}

TEST(OperatorNetworkProbeParse, TakesOnlyWellFormedValues) {
    for (const auto& c : parseCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVOperatorNetworkProbe::parseRedirectUrl(std::string("http://ap.local/ap?") + c.query), c.expected);
    }
    EXPECT_EQ(ZVOperatorNetworkProbe::parseRedirectUrl(""), Values{});
    // The scheme test is case-sensitive and needs both slashes, so "HTTP:/x" fails on two counts.
    for (const char* url : {"", "ftp://h/p", "file:///etc/passwd", "javascript:x", "HTTP:/x"})
        EXPECT_FALSE(ZVOperatorNetworkProbe::isProbeUrl(url)) << url;
    EXPECT_TRUE(ZVOperatorNetworkProbe::isProbeUrl("https://h/p"));
}

class OperatorNetworkProbeTest : public zvshelltest::ShellTest {};

TEST_F(OperatorNetworkProbeTest, BothProbeFormsReadRealRedirects) {
    for (const auto& c : parseCases()) {
        SCOPED_TRACE(c.name);
        portal().redirectChain({"/probe", std::string("/ap?") + c.query}, Answer::http(200, "ok"));
        EXPECT_EQ(ZVOperatorNetworkProbe::probeSynchronously(portal().address() + "probe", 5), c.expected);

        std::vector<std::string> seen;
        Values parsed;
        // probe() does not report -2, so a finish callback that never ran shows up below.
        int status = -2;
        ZVOperatorNetworkProbe::probe(
            portal().address() + "probe", 5, [&](const std::string& url) { seen.push_back(url); },
            [&](const Values& v) {
                parsed = v;
                return false;
            },
            [&](int s) { status = s; });
        // The callbacks arrive through the main queue, so their results are checked only after
        // pump().
        pump();
        EXPECT_EQ(status, 200);
        // One, though two addresses are fetched: probe() does not report its own starting address.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen[0].find("/ap"), std::string::npos);
        EXPECT_EQ(parsed, c.expected);
    }
}

TEST_F(OperatorNetworkProbeTest, StoppingEndsAtTheRedirect) {
    portal().redirectChain({"/probe", "/ap?apip=10.1.2.3&apmac=aa-bb-cc-dd-ee-0f", "/next"}, Answer::http(200, "ok"));
    std::vector<std::string> seen;
    int status = -2;
    ZVOperatorNetworkProbe::probe(
        portal().address() + "probe", 5, [&](const std::string& url) { seen.push_back(url); },
        [](const Values& v) { return !v.apMac.empty(); }, [&](int s) { status = s; });
    pump();
    // The handler finds a MAC in the first redirect and stops there, so /next is not reported and
    // the status is the redirect's own 3xx.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_GE(status, 300);
    EXPECT_LT(status, 400);

    // No probe address: nothing is sent, the end is told at once.
    status = -2;
    ZVOperatorNetworkProbe::probe("file:///etc/passwd", 5, nullptr, nullptr, [&](int s) { status = s; });
    pump();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(ZVOperatorNetworkProbe::probeSynchronously("ftp://127.0.0.1/x", 5), Values{});
}

}  // namespace
