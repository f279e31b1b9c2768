#include "platform/core/JsonView.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/JsonUtil.h"

namespace core::json {
namespace {

// A View must answer everything the converters ask exactly as the tree of the
// same text answers it, at every place of the value.
void expectSame(const View& view, const Json& tree, const std::string& at) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(view);
    EXPECT_EQ(view.is_object(), tree.is_object());
    EXPECT_EQ(view.is_array(), tree.is_array());
    EXPECT_EQ(view.is_string(), tree.is_string());
    EXPECT_EQ(view.is_number(), tree.is_number());
    EXPECT_EQ(view.is_boolean(), tree.is_boolean());
    EXPECT_EQ(view.is_null(), tree.is_null());
    EXPECT_EQ(view.empty(), tree.empty());
    EXPECT_EQ(isPresentText(view), isPresentText(tree));
    EXPECT_EQ(stringValue(view), stringValue(tree));
    EXPECT_EQ(integerValue(view), integerValue(tree));
    EXPECT_EQ(doubleValue(view), doubleValue(tree));
    EXPECT_EQ(floatValue(view), floatValue(tree));
    EXPECT_EQ(boolValue(view), boolValue(tree));
    const Json copy = toJson(view);
    // dump() shows order and number kinds (1 against 1.0); signed against unsigned apart.
    EXPECT_EQ(copy.dump(), tree.dump());
    EXPECT_EQ(copy.type(), tree.type());
    if (tree.is_string()) {
        EXPECT_EQ(view.text(), tree.get_ref<const std::string&>());
    }
    if (tree.is_object()) {
        const View::Members members = view.members();
        ASSERT_EQ(static_cast<size_t>(members.end() - members.begin()), tree.size());
        const View::Member* member = members.begin();
        for (auto it = tree.begin(); it != tree.end(); ++it, ++member) {
            EXPECT_EQ(member->key(), it.key());
            expectSame(member->value(), it.value(), at + "/" + it.key());
            for (const View& found : {find(view, it.key()), find(members, it.key())}) {
                ASSERT_TRUE(found) << it.key();
                EXPECT_EQ(toJson(found).dump(), it.value().dump()) << it.key();
                EXPECT_EQ(toJson(found).type(), it.value().type()) << it.key();
            }
            EXPECT_EQ(integerValue(view, it.key()), integerValue(tree, it.key()));
            EXPECT_EQ(integerValue(members, it.key()), integerValue(tree, it.key()));
        }
        EXPECT_FALSE(find(view, "no such member"));
        EXPECT_FALSE(find(members, "no such member"));
    } else {
        const View::Members none = view.members();
        EXPECT_EQ(none.begin(), none.end());
        EXPECT_FALSE(find(view, "a"));
    }
    if (tree.is_array()) {
        size_t i = 0;
        for (View item : view) {
            ASSERT_LT(i, tree.size());
            expectSame(item, tree[i], at + "/" + std::to_string(i));
            ++i;
        }
        EXPECT_EQ(i, tree.size());
    } else {
        EXPECT_TRUE(view.begin() == view.end());
    }
}

std::string manyMembers(int count, const std::string& tail) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i % 40) + "\":" + std::to_string(i) + ",";
    return text + tail + "}";
}

// Texts as a hostile portal could send them: keys given twice (in objects
// small and large enough to be indexed, at the indexing edge), values of
// every kind where another is expected, numbers and text that look alike,
// deep nesting, and texts the fast reader turns down.
std::vector<std::string> hostileTexts() {
    std::vector<std::string> texts = {
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1},"a":[true,false],"b":null,"a":"last"})",
        R"({"":"","":0})",
        R"([0,-1,18446744073709551615,9223372036854775808,-9223372036854775808,1.0,1e2,1e-400,0.1,3.5e300])",
        R"(["","12abc"," 42","1.5","-7","true","0","\u0000x","\ud83d\ude00","中文"])",
        R"([true,false,null,{},[],[{}],{"a":[]}])",
        R"({"channelID":7,"channelID":"8","tsID":"12abc","rank":"1.5","freq":435.0,"charges":"7"})",
        "[-0,1]",                  // the fast reader leaves it to the other
        "[18446744073709551616]",  // too large for 64 bits: the same
        std::string(512, '[') + std::string(512, ']'),
        manyMembers(32, "\"k0\":\"again\""),
        manyMembers(33, "\"k1\":{\"a\":1,\"a\":2}"),
        manyMembers(200, "\"x\":[1,{\"k1\":1,\"k1\":2}]"),
    };
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "{\"a\":1,\"a\":";
    deep += "[]" + std::string(300, '}');
    texts.push_back(deep);
    texts.push_back("{\"s\":\"" + std::string(100000, 'x') + "\",\"s\":\"short\"}");
    return texts;
}

TEST(JsonView, EveryPlaceReadsAsTheTreeOfTheSameText) {
    for (const std::string& text : hostileTexts()) {
        SCOPED_TRACE(text.substr(0, 80));
        auto tree = parse(text);
        auto document = Document::read(text);
        ASSERT_TRUE(tree);
        ASSERT_TRUE(document);
        if (const Json* kept = document->tree()) {
            EXPECT_FALSE(document->root());
            EXPECT_EQ(kept->dump(), tree->dump());
            continue;
        }
        expectSame(document->root(), *tree, "");
    }
}

TEST(JsonView, RefusesWhatTheTreeReaderRefuses) {
    const std::vector<std::string> texts = {"",
                                            "{",
                                            "[1,]",
                                            "{\"a\" 1}",
                                            "\"\xc3\"",
                                            "nul",
                                            "{\"a\":1} x",
                                            std::string(513, '[') + std::string(513, ']'),
                                            std::string(100000, '[') + std::string(100000, ']')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(parse(text));
        EXPECT_FALSE(Document::read(text));
    }
    EXPECT_FALSE(Document::read(std::string_view{})) << "an empty view that carries no pointer";
}

// The converters read other JSON (settings, stored dictionaries) while they
// look at a document; that must not change what the document holds, also
// when it outlives its thread's next documents or ends on another thread.
TEST(JsonView, ADocumentKeepsItsValuesWhileOthersAreRead) {
    const std::string text = R"({"list":[{"id":"first","n":1}],"more":"x"})";
    auto document = Document::read(text);
    ASSERT_TRUE(document);
    ASSERT_FALSE(document->tree());
    for (int i = 0; i < 3; ++i) {
        auto other = Document::read(R"({"list":[{"id":"other","n":2,"pad":"................"}]})");
        ASSERT_TRUE(other && parse(R"(["again",{"id":"again"}])"));
    }
    expectSame(document->root(), *parse(text), "");
    std::thread([moved = std::move(*document), &text]() mutable { expectSame(moved.root(), *parse(text), ""); }).join();
    auto next = Document::read(text);
    ASSERT_TRUE(next);
    expectSame(next->root(), *parse(text), "");
}

}  // namespace
}  // namespace core::json
