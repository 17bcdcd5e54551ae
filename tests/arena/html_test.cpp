// The self-contained page writer: nothing placed in a page may end its script
// element early or start markup, and the embedded bytes come back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "arena/gz.hpp"
#include "arena/html.hpp"

using namespace kavro::arena;

TEST(Html, JsonEscapesEveryBreakout) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {R"({"name":"</script><script>alert(1)</script>"})",
         R"({"name":"\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e"})"},
        {R"(["<!--", "a&b"])", R"(["\u003c!--", "a\u0026b"])"},
        {"[\"\xE2\x80\xA8\xE2\x80\xA9\"]", R"(["\u2028\u2029"])"},
        {"[\"\xE2\x82\xAC\"]", "[\"\xE2\x82\xAC\"]"},  // other UTF-8 stays as it is
        {R"({"plain":[1,2,3]})", R"({"plain":[1,2,3]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_in_html(c.in), c.out) << c.in;
}

TEST(Html, ScriptCannotCloseOrOpenComment) {
    EXPECT_EQ(js_in_html(R"(s="</script>";t='</SCRIPT ';u=/<!--/)"), R"(s="<\/script>";t='<\/SCRIPT ';u=/<\!--/)");
    EXPECT_EQ(js_in_html("a<b && c</scrip"), "a<b && c</scrip");
}

TEST(Html, Base64MatchesKnownVectors) {
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(base64(in), out);
}

TEST(Html, PageEscapesTitleAndKeepsDataBlocks) {
    const std::string page = html_page("a</title><b>", "var x = '</script>';",
                                       {{"replay", "application/json", json_in_html(R"({"n":"</script>"})")}});
    EXPECT_NE(page.find("<title>a&lt;/title&gt;&lt;b&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<script type=\"application/json\" id=\"replay\">{\"n\":\"\\u003c/script\\u003e\"}</script>"),
              std::string::npos);
    // Exactly the two script elements end: the data block and the bundle.
    std::size_t ends = 0;
    for (std::size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1)) ++ends;
    EXPECT_EQ(ends, 2u);
}

TEST(Gzip, RoundTripThroughAFile) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    const std::string path = ::testing::TempDir() + "html_test_roundtrip.gz";
    std::string err;
    ASSERT_TRUE(write_text_file(path, gzip_bytes(text), err)) << err;
    std::string back;
    ASSERT_TRUE(read_maybe_gzip(path, back, err)) << err;
    EXPECT_EQ(back, text);

    // Truncated data is an error, not a shorter text.
    const std::string gz = gzip_bytes(text);
    ASSERT_TRUE(write_text_file(path, gz.substr(0, gz.size() / 2), err));
    EXPECT_FALSE(read_maybe_gzip(path, back, err));
    EXPECT_NE(err.find("truncated"), std::string::npos) << err;

    // A small file may not expand past the cap.
    ASSERT_TRUE(write_text_file(path, gz, err));
    EXPECT_FALSE(read_maybe_gzip(path, back, err, 1000));
}
