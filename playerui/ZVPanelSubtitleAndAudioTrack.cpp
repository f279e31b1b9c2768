/*
 * Builds three rows, each a caption beside a scrolling strip, and fills a strip with buttons or,
 * when there is nothing to choose, with a "无" label. A fill empties its strip first, so a new list
 * replaces the old one. The bitrate strip takes ready-made buttons, while the audio and subtitle
 * strips make theirs from names and tag each with its list index. A tap on one of these comes back
 * to the panel, which moves the highlight and stores the tag in a public field. The fills use the
 * strips directly, so init has to run before them.
 */
#include "playerui/ZVPanelSubtitleAndAudioTrack.h"

#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

std::shared_ptr<ui::Label> caption(const std::string& text) {
    auto l = ui::create<ui::Label>();
    l->setText(ui::localized(text));
    l->setTextColor(ui::Color::lightGray());
    return l;
}

// The list is copied before the loop, because removing a view changes the strip's own list of
// children.
void clear(ui::ScrollView& strip) {
    auto old = strip.subviews();
    for (const auto& v : old) v->removeFromSuperview();
}

}  // namespace

// Calls setupWithFrame itself, since setFrame skips the layout as long as built_ is false.
void ZVPanelSubtitleAndAudioTrack::init() {
    ui::View::init();
    setupWithFrame(frame());
}

void ZVPanelSubtitleAndAudioTrack::setFrame(const ui::Rect& f) {
    ui::View::setFrame(f);
    // The frame is set once before init has made the rows.
    if (built_) setupWithFrame(f);
}

// Creates the six subviews on the first call and places them on every call. A later frame change
// therefore moves the same views and keeps the buttons already in the strips.
void ZVPanelSubtitleAndAudioTrack::setupWithFrame(const ui::Rect& f) {
    setBackgroundColor(ui::Color::white(0, 0.6));
    _placeBetBtnAndWord = kPlaceBetBtnAndWord;
    _fontBtn = ui::Font::systemFont(15);
    if (!built_) {
        built_ = true;
        _labBitrateName = caption("清晰度:");
        _labAudioTarckName = caption("音轨:");
        _labSubtitleName = caption("字幕:");
        _scrvBitrate = ui::create<ui::ScrollView>();
        _scrvAudioTrack = ui::create<ui::ScrollView>();
        _scrvSubtitle = ui::create<ui::ScrollView>();
        for (const auto& v : std::vector<std::shared_ptr<ui::View>>{
                 _labBitrateName, _labAudioTarckName, _labSubtitleName, _scrvBitrate, _scrvAudioTrack, _scrvSubtitle}) {
            addSubview(v);
        }
    }
    const double W = f.width(), H = f.height();
    // The audio row is centred and the other two are placed from it. With H = 200 it spans 85 to
    // 115, the bitrate row starts at 35 and the subtitle row at 135, which leaves 20 points
    // between rows.
    _labAudioTarckName->setFrame({20, H / 2 - 15, 60, 30});
    const auto audio = _labAudioTarckName->frame();
    _labBitrateName->setFrame({20, audio.minY() - 50, 60, 30});
    _labSubtitleName->setFrame({20, audio.maxY() + 20, 60, 30});
    // The strips begin where the captions end, at 80, and stop 20 short of the right edge: a panel
    // 400 wide gives strips 300 wide.
    const double x = audio.maxX(), w = W - x - 20, h = audio.height();
    _scrvBitrate->setFrame({x, _labBitrateName->frame().minY(), w, h});
    _scrvAudioTrack->setFrame({x, audio.minY(), w, h});
    _scrvSubtitle->setFrame({x, _labSubtitleName->frame().minY(), w, h});
}

double ZVPanelSubtitleAndAudioTrack::getBtnWithBtnTitle(const std::string& title, const ui::Font& font) const {
    return ui::measureText(title, font, {1000, 200}, ui::LineBreakMode::CharWrap).width + 2 * _placeBetBtnAndWord;
}

// The placeholder is a label, so setBtnInScrvSelect passes over it, and the next fill clears it
// away.
void ZVPanelSubtitleAndAudioTrack::showNone(ui::ScrollView& strip) {
    auto none = ui::create<ui::Label>(ui::Rect{20, 0, 30, strip.frame().height()});
    none->setText(ui::localized("无"));
    none->setTextColor(ui::Color::whiteColor());
    none->setTextAlignment(ui::TextAlignment::Left);
    strip.addSubview(none);
}

void ZVPanelSubtitleAndAudioTrack::setupScrvWithBitrateButtonList(
    const std::optional<std::vector<std::shared_ptr<ui::Button>>>& buttons) {
    clear(*_scrvBitrate);
    if (!buttons || buttons->empty()) {
        showNone(*_scrvBitrate);
        return;
    }
    double x = 20;
    const double h = _scrvBitrate->frame().height();
    for (const auto& b : *buttons) {
        // A null entry is skipped before x moves, so it leaves no hole in the row.
        if (!b) continue;
        const double width = getBtnWithBtnTitle(b->currentTitle(), b->titleLabel()->font());
        b->setFrame({x, 0, width, h});
        b->setImage(nullptr, ui::StateSelected);
        b->contentHorizontalAlignment = ui::HorizontalAlignment::Left;
        b->titleLabel()->setTextAlignment(ui::TextAlignment::Left);
        _scrvBitrate->addSubview(b);
        x += width;
    }
}

// Lays the buttons edge to edge from 20, as the padding is already inside each width: widths of 60
// and 80 put them at 20 and 80 and end the content at 160.
void ZVPanelSubtitleAndAudioTrack::fillNameRow(ui::ScrollView& strip,
                                               const std::optional<std::vector<std::string>>& names, bool audio) {
    clear(strip);
    if (!names || names->empty()) {
        showNone(strip);
        return;
    }
    double x = 20;
    const double h = strip.frame().height();
    // The panel owns the strip, which owns the buttons and their handlers, so a strong pointer in
    // the handler would keep the panel alive for good.
    std::weak_ptr<ZVPanelSubtitleAndAudioTrack> weak = std::static_pointer_cast<ZVPanelSubtitleAndAudioTrack>(shared());
    for (size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        const double width = getBtnWithBtnTitle(name, _fontBtn);
        auto b = ui::create<ui::Button>(ui::Rect{x, 0, width, h});
        // The index becomes the tag that setBtnInScrvSelect compares and that the hit handlers
        // store.
        b->setTag(static_cast<int>(i));
        b->setTitle(name, ui::StateNormal);
        b->titleLabel()->setFont(_fontBtn);
        b->setTitleColor(color(padIdiom() ? "color_txt_8" : "textcolor_8"), ui::StateSelected);
        b->addTarget(
            this,
            [weak, audio](ui::Control& sender) {
                auto self = weak.lock();
                if (!self) return;
                auto& button = static_cast<ui::Button&>(sender);
                if (audio) {
                    self->onHitAudioTrackSelectButton(button);
                } else {
                    self->onHitSubtitleSelectButton(button);
                }
            },
            ui::TouchUpInside);
        b->contentHorizontalAlignment = ui::HorizontalAlignment::Left;
        strip.addSubview(b);
        x += width;
    }
    strip.setContentSize({x, h});
}

void ZVPanelSubtitleAndAudioTrack::setupScrvWithAudioTrackNameList(
    const std::optional<std::vector<std::string>>& names) {
    fillNameRow(*_scrvAudioTrack, names, true);
}

void ZVPanelSubtitleAndAudioTrack::setupScrvWithSubtitleNameList(const std::optional<std::vector<std::string>>& names) {
    fillNameRow(*_scrvSubtitle, names, false);
}

// Goes over every button, so selecting one also deselects the others. An index that matches no tag
// clears the whole row.
void ZVPanelSubtitleAndAudioTrack::setBtnInScrvSelect(ui::ScrollView& strip, long index) {
    for (const auto& v : strip.subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) b->setSelected(b->tag() == index);
    }
}

void ZVPanelSubtitleAndAudioTrack::setAudioStrackSelectWithIndex(long index) {
    setBtnInScrvSelect(*_scrvAudioTrack, index);
}

void ZVPanelSubtitleAndAudioTrack::setSubtitleSelectWithIndex(long index) { setBtnInScrvSelect(*_scrvSubtitle, index); }

// The setter moves the highlight alone; the tag field is written here, on a tap.
void ZVPanelSubtitleAndAudioTrack::onHitAudioTrackSelectButton(ui::Button& sender) {
    setAudioStrackSelectWithIndex(sender.tag());
    AudioTrackSelectTag = sender.tag();
}

void ZVPanelSubtitleAndAudioTrack::onHitSubtitleSelectButton(ui::Button& sender) {
    setSubtitleSelectWithIndex(sender.tag());
    SubtitleSelectBuTag = sender.tag();
}
