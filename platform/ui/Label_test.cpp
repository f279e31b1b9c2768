/*
 * Checks text measuring, and how a label sizes, shrinks, places and joins its text. Expected sizes
 * come from other measurements rather than fixed numbers, with about a point of slack where
 * rounding enters. The label cases change one label step by step, so each expectation depends on
 * the setters called before it.
 */
#include <gmock/gmock.h>

#include "platform/ui/Label.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;

TEST(TextMeasureTest, SingleLineGrowsWithTheTextAndTheFont) {
    Font f = Font::systemFont(15);
    Size one = measureText("直播", f);
    Size two = measureText("直播直播", f);
    EXPECT_GT(one.width, 0);
    // Widths round up, so doubling can overshoot by one: 14.2 gives 15 and twice that is 30, while
    // 28.4 gives 29.
    EXPECT_NEAR(two.width, one.width * 2, 1.01);
    EXPECT_EQ(one.height, two.height);
    EXPECT_EQ(one.width, std::ceil(one.width)) << "whole points, as the platform rounds";
    EXPECT_GT(measureText("直播", Font::systemFont(30)).width, one.width * 1.9);
    EXPECT_GE(measureText("Live", Font::withName("Helvetica-Bold", 15)).width, measureText("Live", f).width);
    EXPECT_EQ(measureText("", f), (Size{0, 0}));
}

TEST(TextMeasureTest, ChineseTextWrapsInANarrowBound) {
    Font f = Font::systemFont(14);
    const std::string text = "中央电视台综合频道高清直播节目单";
    double lineH = measureText("中", f).height;
    Size wrapped = measureText(text, f, {60, 0});
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GE(wrapped.height, lineH * 3);
    EXPECT_EQ(lineCount(text, f, 60), static_cast<int>(std::lround(wrapped.height / lineH)));
    // A bounded height keeps whole lines only.
    Size clipped = measureText(text, f, {60, lineH * 2 + 1});
    // The one spare point in the bound is too little for a third line, so the height falls back to
    // two.
    EXPECT_NEAR(clipped.height, lineH * 2, 1.01);
    // So does a line limit.
    Size limited = measureText(text, f, {60, 0}, LineBreakMode::WordWrap, 1);
    EXPECT_NEAR(limited.height, lineH, 1.01);
    // Unbounded it is one line.
    EXPECT_EQ(measureText(text, f, {0, 0}).height, measureText(text, f).height);
}

TEST(TextMeasureTest, LongLatinWordsBreakToo) {
    Font f = Font::systemFont(14);
    Size s = measureText("http://example.com/a/very/long/address/without/spaces", f, {80, 0});
    EXPECT_LE(s.width, 80);
    EXPECT_GT(s.height, measureText("h", f).height * 2);
}

TEST(LabelTest, SizeToFitAndShrinkToFit) {
    auto l = create<Label>(Rect(0, 0, 10, 10));
    l->setText("频道列表");
    l->setFont(Font::systemFont(20));
    l->sizeToFit();
    EXPECT_EQ(l->frame().size, measureText("频道列表", l->font()));
    l->setNumberOfLines(0);
    l->setFrame(Rect(0, 0, 45, 10));
    // With no line limit the text wraps at 45 points; one and a half line heights can only be
    // passed by a second line.
    EXPECT_GT(l->sizeThatFits({45, 0}).height, l->font().lineHeight() * 1.5);
    // Shrinking stops at the minimum size.
    l->setNumberOfLines(1);
    l->setAdjustsFontSizeToFitWidth(true);
    l->setMinimumFontSize(12);
    l->setFrame(Rect(0, 0, 60, 30));
    Font eff = l->effectiveFont();
    EXPECT_LT(eff.pointSize, 20);
    EXPECT_GE(eff.pointSize, 12);
    EXPECT_LE(measureText("频道列表", eff).width, 60);
    // Ten points are too narrow for four characters even at size 12, so the loop ends at the floor
    // and not at a fit.
    l->setFrame(Rect(0, 0, 10, 30));
    EXPECT_EQ(l->effectiveFont().pointSize, 12);
    l->setMinimumFontSize(0);
    // Both the minimum size and the scale factor are now zero, so the floor is zero and the
    // original font comes back.
    EXPECT_EQ(l->effectiveFont().pointSize, 20) << "no minimum means no shrinking";
}

TEST(LabelTest, TextRectIsCentredVertically) {
    auto l = create<Label>(Rect(0, 0, 200, 100));
    l->setText("标题");
    l->setTextAlignment(TextAlignment::Center);
    Rect r = l->textRect();
    // The margins above and below are equal whatever the text's height, so the middle is half of
    // 100.
    EXPECT_NEAR(r.midY(), 50, 0.5);
    EXPECT_NEAR(r.midX(), 100, 0.5);
}

TEST(LabelTest, TwoPartTextsJoinEvenWhenAPartIsTheLabelsOwnText) {
    auto label = create<Label>(Rect(0, 0, 100, 20));
    label->setTextParts("正在播放：", "午间新闻");
    EXPECT_EQ(label->text(), "正在播放：午间新闻");
    label->setTextParts("频道 1");
    EXPECT_EQ(label->text(), "频道 1");
    // Parts read from the label itself, whole or in part, on either side.
    struct Case {
        std::string before;
        int headFrom, headLen;  // -1: "天气预报" instead of a piece of the text
        int tailFrom, tailLen;
        std::string after;
    };
    // Offsets count UTF-8 bytes: the five characters of the second text take three each, hence 15.
    // The last text is long enough to live on the heap in common libraries, so both kinds of
    // string storage are tried.
    const Case cases[] = {
        {"ab", 0, 2, 0, 2, "abab"},
        {"即将播放：", -1, 0, 0, 15, "天气预报即将播放："},
        {"即将播放：", 0, 15, -1, 0, "即将播放：天气预报"},
        {"a much longer text than fits inline", 2, 4, 7, 6, "muchlonger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        label->setText(c.before);
        // This view points into the label's own storage and is valid only until the text changes,
        // so each round takes a new one.
        std::string_view own = label->text();
        std::string_view other = "天气预报";
        label->setTextParts(
            c.headFrom < 0 ? other : own.substr(static_cast<size_t>(c.headFrom), static_cast<size_t>(c.headLen)),
            c.tailFrom < 0 ? other : own.substr(static_cast<size_t>(c.tailFrom), static_cast<size_t>(c.tailLen)));
        EXPECT_EQ(label->text(), c.after);
    }
}
