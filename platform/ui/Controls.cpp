/*
 * Turns touches into target-action events and draws the widgets built on them with cairo. Control
 * follows one touch from its start until it ends or is cancelled, calling tracking hooks along the
 * way; the slider, switch, page and segmented controls change their value inside those hooks. The
 * hooks run before the highlight is updated and the touch event is sent, so both the redraw and
 * the actions see the new value. Button instead keeps values per state and pushes the current ones
 * into three subviews. The progress views draw a stored fraction, and the activity view is turned
 * by a repeating timer on the main run loop.
 */
#include "platform/ui/Controls.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Sets the source colour and paints nothing itself; the caller still has to build a path and call
// cairo_fill or cairo_stroke.
void fill(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
// Leaves a closed rounded path on the context for the caller to paint. The corners are arcs drawn
// clockwise on screen, since cairo's y axis points down, and cairo joins one arc to the next with
// a straight edge.
void roundRect(cairo_t* cr, Rect r, double radius) {
    // A radius above half the shorter side would make the corner arcs overlap, so it is cut down:
    // a 51 by 31 rectangle allows at most 15.5, which gives a capsule.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    // Without a new sub-path, cairo would draw a line from the current point to the start of the
    // first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}
// %g keeps six significant digits and drops trailing zeros, so 0.50 becomes "0.5" and 1.0 becomes
// "1".
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
}  // namespace

// ---- control ----------------------------------------------------------------------

void Control::addTarget(const void* target, Action action, unsigned events) {
    // An empty std::function would throw when called, and an entry with no event bits could not
    // fire, so neither is stored.
    if (!action || events == 0) return;
    // Entries are not merged: adding the same target twice for one event makes both actions run,
    // in the order they were added.
    actions_.push_back({target, std::move(action), events});
}

// Clears the given event bits and keeps an entry that still has others: one added for TouchDown |
// TouchUpInside (1 + 64) and removed for TouchUpInside stays with 1. A null target matches every
// entry, so an action added with a null target can't be removed on its own through here.
void Control::removeTarget(const void* target, unsigned events) {
    for (auto& e : actions_)
        if (e.target == target || target == nullptr) e.events &= ~events;
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](auto& e) { return e.events == 0; }),
                   actions_.end());
}

// Counts entries that share at least one bit with the mask; an entry matching several bits still
// counts once.
size_t Control::actionCount(unsigned events) const {
    return static_cast<size_t>(
        std::count_if(actions_.begin(), actions_.end(), [events](auto& e) { return (e.events & events) != 0; }));
}

// Lists distinct targets in the order they were first added. A null target is listed too if an
// action was added with one.
std::vector<const void*> Control::allTargets() const {
    std::vector<const void*> out;
    for (auto& e : actions_)
        if (std::find(out.begin(), out.end(), e.target) == out.end()) out.push_back(e.target);
    return out;
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Actions may remove targets or the control itself; work on a copy and keep us alive.
    auto self = shared();
    // Because the loop runs over the copy, an action removed by an earlier one still runs in this
    // round, and one added meanwhile waits for the next event.
    auto copy = actions_;
    // An entry is called once per send even when several bits match, as with TouchDown |
    // TouchDownRepeat on a second tap. The action gets the control but not the event bits.
    for (auto& e : copy)
        if (e.events & events) e.action(*this);
}

// Builds the bit mask that keys the per-state maps. Flags combine, so a control that is both
// selected and highlighted gives 4 + 1 = 5, not one or the other.
unsigned Control::state() const {
    unsigned s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled_) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return s;
}

// The default hooks accept the touch and keep following it, so a subclass overrides just the ones
// it needs.
bool Control::beginTracking(const Touch&, const Event&) { return true; }
bool Control::continueTracking(const Touch&, const Event&) { return true; }
void Control::endTracking(const Touch*, const Event*) {}
void Control::cancelTracking(const Event*) {}

// Grows the bounds by kTouchSlop on each side: a 100 by 40 control at the origin accepts points
// from -70 to 170 across and from -70 to 110 down.
bool Control::isInsideForTracking(Point p) const {
    Rect b = bounds();
    Rect grown(b.x() - kTouchSlop, b.y() - kTouchSlop, b.width() + 2 * kTouchSlop, b.height() + 2 * kTouchSlop);
    return grown.contains(p);
}

std::shared_ptr<View> Control::hitTest(Point p, const Event* e) {
    // Returning before View::hitTest runs means that neither a disabled control nor its subviews
    // are found by this call.
    if (!enabled_) return nullptr;
    return View::hitTest(p, e);
}

void Control::touchesBegan(const TouchSet& t, const Event& e) {
    if (!enabled_ || t.empty()) return;
    auto& touch = *t.front();
    // Just the first touch of the set is followed; the later handlers ignore a set whose first
    // touch is a different one.
    trackingTouch_ = t.front();
    touchInside_ = true;
    // A refusal from beginTracking turns off the later hooks and nothing else: the control is
    // still highlighted, and it still sends TouchDown and the drag and touch-up events.
    tracking_ = beginTracking(touch, e);
    setHighlighted(true);
    sendActionsForControlEvents(touch.tapCount > 1 ? (TouchDown | TouchDownRepeat) : TouchDown);
}

void Control::touchesMoved(const TouchSet& t, const Event& e) {
    // If the followed touch no longer exists, lock() gives null, which doesn't match the touch in
    // the set, so the move is ignored.
    if (!enabled_ || t.empty() || trackingTouch_.lock() != t.front()) return;
    auto& touch = *t.front();
    bool inside = isInsideForTracking(touch.locationInView(this));
    // Once the hook returns false it isn't called again for this touch, and endTracking is skipped
    // as well.
    if (tracking_) tracking_ = continueTracking(touch, e);
    // Comes after the hook on purpose: setHighlighted calls stateChanged, which by default asks
    // for the redraw that shows a value the hook has just changed.
    setHighlighted(inside);
    unsigned ev = inside ? TouchDragInside : TouchDragOutside;
    // Crossing the edge adds a second bit to the drag event. Moving out sends TouchDragOutside |
    // TouchDragExit, 8 + 32 = 40, in a single send.
    if (inside != touchInside_) ev |= inside ? TouchDragEnter : TouchDragExit;
    // Stored before sending, so actions that ask isTouchInside() get the new answer.
    touchInside_ = inside;
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& t, const Event& e) {
    // enabled_ isn't tested here, so a control disabled in the middle of a touch still clears its
    // tracking and highlight; the test at the end merely holds back the event.
    if (t.empty() || trackingTouch_.lock() != t.front()) return;
    auto& touch = *t.front();
    bool inside = isInsideForTracking(touch.locationInView(this));
    touchInside_ = inside;
    // touchInside_ keeps the plain geometric answer; this changes just the event. A finger that
    // wandered and came back over a button ends as TouchUpOutside, while on a slider it ends as
    // TouchUpInside.
    if (touch.strayed && !followsDrags()) inside = false;
    // Runs before the touch-up event, so a ValueChanged sent by the hook reaches the actions ahead
    // of TouchUpInside.
    if (tracking_) endTracking(&touch, &e);
    tracking_ = false;
    // Tracking is cleared before any action runs, so an action sees a control that is no longer
    // tracking.
    trackingTouch_.reset();
    setHighlighted(false);
    if (enabled_) sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside);
}

// Mirrors touchesEnded, but calls cancelTracking instead of endTracking and sends TouchCancel
// whether or not the control is enabled.
void Control::touchesCancelled(const TouchSet& t, const Event& e) {
    if (t.empty() || trackingTouch_.lock() != t.front()) return;
    if (tracking_) cancelTracking(&e);
    tracking_ = false;
    trackingTouch_.reset();
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

// ---- button --------------------------------------------------------------------------

std::shared_ptr<Button> Button::withType(Type t) { return create<Button>(t); }

void Button::init() {
    Control::init();
    setBackgroundColor(Color::clear());
    backgroundView_ = create<ImageView>();
    imageView_ = create<ImageView>();
    // Created last of the three subviews: refresh and layoutSubviews test titleLabel_ alone, so a
    // non-null label has to mean that the two image views exist too.
    titleLabel_ = create<Label>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    backgroundView_->setContentMode(ContentMode::ScaleToFill);
    imageView_->setContentMode(ContentMode::Center);
    // The background goes in first so that the image and title come after it in the subview order.
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    // Applies values that setters stored before the subviews existed.
    refresh();
}

// Finds the value to show for a state. State 5 (selected and highlighted) tries 5, then 4, then 0;
// state 6 (selected and disabled) tries 6 and goes straight to 0. The result points into the map,
// or is null when not even a normal value is set, so don't keep it across a change to the map.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return &it->second;
    // Highlighted while selected falls back to selected before normal.
    if ((state & StateSelected) && (state & StateHighlighted)) {
        it = m.find(StateSelected);
        if (it != m.end()) return &it->second;
    }
    it = m.find(StateNormal);
    return it == m.end() ? nullptr : &it->second;
}

void Button::setTitle(const std::string& title, unsigned state) {
    // An empty title is stored like any other, so it blanks that state instead of falling back to
    // the normal title.
    titles_[state] = title;
    refresh();
}
void Button::setTitleColor(const Color& c, unsigned state) {
    titleColors_[state] = c;
    refresh();
}
void Button::setImage(std::shared_ptr<Image> img, unsigned state) {
    // A null image removes the entry, which lets that state fall back through lookup again.
    if (img) images_[state] = std::move(img);
    else images_.erase(state);
    refresh();
}
void Button::setBackgroundImage(std::shared_ptr<Image> img, unsigned state) {
    if (img) backgrounds_[state] = std::move(img);
    else backgrounds_.erase(state);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned s) const {
    auto it = titles_.find(s);
    return it == titles_.end() ? std::nullopt : std::optional<std::string>(it->second);
}
std::optional<Color> Button::titleColorForState(unsigned s) const {
    auto it = titleColors_.find(s);
    return it == titleColors_.end() ? std::nullopt : std::optional<Color>(it->second);
}
std::shared_ptr<Image> Button::imageForState(unsigned s) const {
    auto it = images_.find(s);
    return it == images_.end() ? nullptr : it->second;
}
std::shared_ptr<Image> Button::backgroundImageForState(unsigned s) const {
    auto it = backgrounds_.find(s);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const {
    auto* t = lookup(titles_, state());
    return t ? *t : std::string();
}

// A colour set through setTitleColor wins, even while the button is disabled. Without one, a
// System button uses grey when disabled, a faded tint when highlighted and the tint otherwise; the
// other types use white.
Color Button::currentTitleColor() const {
    if (auto* c = lookup(titleColors_, state())) return *c;
    if (type_ == Type::System) {
        Color tint = tintColor();
        if (!isEnabled()) return Color::white(0.56);
        return isHighlighted() ? tint.withAlpha(0.2) : tint;
    }
    return Color::whiteColor();
}

std::shared_ptr<Image> Button::currentImage() const {
    auto* p = lookup(images_, state());
    return p ? *p : nullptr;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const {
    auto* p = lookup(backgrounds_, state());
    return p ? *p : nullptr;
}

// Replaces Control's version: the current title, colour and images can differ per state, so they
// are looked up again and not just redrawn.
void Button::stateChanged() { refresh(); }

void Button::refresh() {
    // The setters may be called before init has built the subviews; the values then wait in the
    // maps until init calls refresh.
    if (!titleLabel_) return;
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    imageView_->setImage(currentImage());
    backgroundView_->setImage(currentBackgroundImage());
    setNeedsLayout();
    // Laying out at once, not just marking it as needed, keeps the subview frames and hidden flags
    // in step with the new content when a setter returns.
    layoutSubviews();
}

Rect Button::contentRect() const { return bounds().inset(contentEdgeInsets); }

// Places the image so that image and title together form one group; titleRectForContentRect
// repeats the same sums, so change the two together. With 100 of width, a 20 wide image and a 40
// wide title, the group is 60, the image starts at 20 and the title at 40.
Rect Button::imageRectForContentRect(const Rect& content) const {
    auto img = currentImage();
    if (!img) return Rect(content.midX(), content.midY(), 0, 0);
    Rect r = content.inset(imageEdgeInsets);
    Size is = img->size();
    std::string title = currentTitle();
    if (imageAboveTitle) {
        // Stacked layout centres image, gap and title as one block and ignores the alignment
        // fields. An image 24 high and a title 12 high make 24 + 2 + 12 = 38, so the image starts
        // 19 above the middle.
        double th = title.empty() ? 0 : measureText(title, titleLabel_->font()).height + kStackedGap;
        return Rect(r.midX() - is.width / 2, r.midY() - (is.height + th) / 2, is.width, is.height);
    }
    double tw = title.empty() ? 0 : measureText(title, titleLabel_->font()).width;
    // The title gets what the image leaves over: in 100 of width, a 30 wide image cuts a 90 wide
    // title to 70. The lower limit of 0 covers an image wider than the content.
    tw = std::max(0.0, std::min(tw, r.width() - is.width));
    double group = is.width + tw;
    double x = r.midX() - group / 2;
    if (contentHorizontalAlignment == HorizontalAlignment::Left) x = r.x();
    else if (contentHorizontalAlignment == HorizontalAlignment::Right) x = r.maxX() - group;
    double y = r.midY() - is.height / 2;
    // Vertical Fill has no case of its own here, so the image stays centred as with Center.
    if (contentVerticalAlignment == VerticalAlignment::Top) y = r.y();
    else if (contentVerticalAlignment == VerticalAlignment::Bottom) y = r.maxY() - is.height;
    // With Fill and no title width, the image takes the whole content width but keeps its own
    // height.
    if (contentHorizontalAlignment == HorizontalAlignment::Fill && tw == 0) return Rect(r.x(), y, r.width(), is.height);
    return Rect(x, y, is.width, is.height);
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    std::string title = currentTitle();
    // An empty title gets a zero-size rectangle in the middle of the content; layoutSubviews hides
    // the label as well.
    if (title.empty()) return Rect(content.midX(), content.midY(), 0, 0);
    Rect r = content.inset(titleEdgeInsets);
    auto img = currentImage();
    Size ts = measureText(title, titleLabel_->font());
    if (imageAboveTitle) {
        double ih = img ? img->height() + kStackedGap : 0;
        double tw = std::min(ts.width, r.width());
        // Starts below the image and the gap: with an image 24 high and a title 12 high, that is
        // -19 + 26 = 7 below the middle, 2 under the image's lower edge.
        return Rect(r.midX() - tw / 2, r.midY() - (ih + ts.height) / 2 + ih, tw, ts.height);
    }
    double iw = img ? img->width() : 0;
    double tw = std::max(0.0, std::min(ts.width, r.width() - iw));
    double group = iw + tw;
    double x = r.midX() - group / 2 + iw;
    if (contentHorizontalAlignment == HorizontalAlignment::Left) x = r.x() + iw;
    else if (contentHorizontalAlignment == HorizontalAlignment::Right) x = r.maxX() - tw;
    else if (contentHorizontalAlignment == HorizontalAlignment::Fill) {
        x = r.x() + iw;
        tw = r.width() - iw;
    }
    // The height is capped by the content and kept from going negative when the insets exceed the
    // bounds.
    double h = std::min(ts.height, std::max(r.height(), 0.0));
    double y = r.midY() - h / 2;
    if (contentVerticalAlignment == VerticalAlignment::Top) y = r.y();
    else if (contentVerticalAlignment == VerticalAlignment::Bottom) y = r.maxY() - h;
    return Rect(x, y, tw, h);
}

void Button::layoutSubviews() {
    if (!titleLabel_) return;
    Rect content = contentRect();
    // The background covers the full bounds, while image and title stay within the content insets.
    backgroundView_->setFrame(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    titleLabel_->setHidden(currentTitle().empty());
    imageView_->setHidden(!currentImage());
    backgroundView_->setHidden(!currentBackgroundImage());
}

// Ignores the offered size and reports what the current content needs. A 20 by 20 image, a 40 by
// 18 title and content insets of 5 give 70 by 30; a 100 by 44 background image raises that to 100
// by 44. With a title set, init must have run, because the label supplies the font.
Size Button::sizeThatFits(Size) const {
    auto img = currentImage();
    auto bg = currentBackgroundImage();
    std::string title = currentTitle();
    Size ts = title.empty() ? Size{0, 0} : measureText(title, titleLabel_->font());
    double w = (img ? img->width() : 0) + ts.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(img ? img->height() : 0.0, ts.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    if (bg) {
        w = std::max(w, bg->width());
        h = std::max(h, bg->height());
    }
    return {w, h};
}

std::string Button::describe() const {
    std::string s = "title=\"" + currentTitle() + "\"";
    if (isSelected()) s += " selected";
    if (!isEnabled()) s += " disabled";
    if (isHighlighted()) s += " highlighted";
    if (auto img = currentImage()) s += " image=" + img->name();
    return s;
}

// ---- slider ------------------------------------------------------------------------------

void Slider::init() {
    Control::init();
    setBackgroundColor(Color::clear());
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // The other bound moves along, so the range can't turn inside out; std::clamp requires that.
    // Setting a minimum of 5 on the range 0 to 1 makes both bounds and the value 5.
    if (max_ < min_) max_ = min_;
    value_ = std::clamp(value_, min_, max_);
}
void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    value_ = std::clamp(value_, min_, max_);
}
// A value set from code is clamped to the range and sends no ValueChanged. The second argument has
// no effect.
void Slider::setValue(double v, bool) { value_ = std::clamp(v, min_, max_); }

std::shared_ptr<Image> Slider::thumbImageForState(unsigned s) const {
    auto it = thumbs_.find(s);
    return it == thumbs_.end() ? nullptr : it->second;
}
std::shared_ptr<Image> Slider::currentThumbImage() const {
    // An exact state match or the normal image: there is no step through the selected state as in
    // Button's lookup. A null stored for a state counts as missing here.
    if (auto img = thumbImageForState(state())) return img;
    return thumbImageForState(StateNormal);
}
std::shared_ptr<Image> Slider::minimumTrackImageForState(unsigned s) const {
    auto it = minTracks_.find(s);
    return it == minTracks_.end() ? nullptr : it->second;
}
std::shared_ptr<Image> Slider::maximumTrackImageForState(unsigned s) const {
    auto it = maxTracks_.find(s);
    return it == maxTracks_.end() ? nullptr : it->second;
}

Rect Slider::trackRect() const {
    Rect b = bounds();
    return Rect(b.x(), b.midY() - 1, b.width(), 2);
}

Rect Slider::thumbRect() const {
    auto img = currentThumbImage();
    Size ts = img ? img->size() : Size{23, 23};
    Rect tr = trackRect();
    // An empty range would divide by zero, so the thumb then rests at the left end.
    double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    // The thumb's centre stays half its width away from either end. On a track 123 wide with a
    // thumb 23 wide it travels 100, so a value halfway puts the centre at 11.5 + 50 = 61.5.
    double cx = tr.x() + ts.width / 2 + f * std::max(0.0, tr.width() - ts.width);
    return Rect(cx - ts.width / 2, bounds().midY() - ts.height / 2, ts.width, ts.height);
}

// The inverse of thumbRect: with the same 123 wide track, a touch at 61.5 gives (61.5 - 11.5) /
// 100 = 0.5. The thumb's centre goes to the finger, with no offset kept from where it was grabbed.
void Slider::valueFromTouch(const Touch& t) {
    Point p = t.locationInView(this);
    Rect tr = trackRect();
    double tw = thumbRect().width();
    // At least 1, so a slider no wider than its thumb doesn't divide by zero.
    double span = std::max(1.0, tr.width() - tw);
    double f = std::clamp((p.x - tr.x() - tw / 2) / span, 0.0, 1.0);
    double v = min_ + f * (max_ - min_);
    if (v != value_) {
        // Written before sending, so an action that reads value() gets the new one.
        value_ = v;
        if (continuous) sendActionsForControlEvents(ValueChanged);
    }
}

bool Slider::beginTracking(const Touch& t, const Event&) {
    // Only a touch on (or near) the thumb drags it.
    Rect th = thumbRect();
    // Ten extra on each side turn a thumb of 23 into a target of 43.
    Rect grown(th.x() - 10, th.y() - 10, th.width() + 20, th.height() + 20);
    if (!grown.contains(t.locationInView(this))) return false;
    return true;
}

bool Slider::continueTracking(const Touch& t, const Event&) {
    valueFromTouch(t);
    return true;
}

void Slider::endTracking(const Touch* t, const Event*) {
    double before = value_;
    bool saved = continuous;
    continuous = true;
    if (t) valueFromTouch(*t);
    continuous = saved;
    if (!continuous && before != value_) sendActionsForControlEvents(ValueChanged);
}

void Slider::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    Rect tr = trackRect();
    Rect th = thumbRect();
    // The two track parts meet under the thumb's centre, and the thumb is drawn last to cover the
    // join.
    double split = th.midX();
    // Track images are read for the normal state alone; the thumb image follows the current state.
    if (auto img = minimumTrackImageForState(StateNormal))
        drawImage(cr, *img, Rect(tr.x(), bounds().midY() - img->height() / 2, split - tr.x(), img->height()),
                  ContentMode::ScaleToFill);
    else {
        fill(cr, minimumTrackTintColor);
        cairo_rectangle(cr, tr.x(), tr.y(), split - tr.x(), tr.height());
        cairo_fill(cr);
    }
    if (auto img = maximumTrackImageForState(StateNormal))
        drawImage(cr, *img, Rect(split, bounds().midY() - img->height() / 2, tr.maxX() - split, img->height()),
                  ContentMode::ScaleToFill);
    else {
        fill(cr, maximumTrackTintColor);
        cairo_rectangle(cr, split, tr.y(), tr.maxX() - split, tr.height());
        cairo_fill(cr);
    }
    if (auto img = currentThumbImage()) drawImage(cr, *img, th, ContentMode::ScaleToFill);
    else {
        fill(cr, Color::whiteColor());
        cairo_arc(cr, th.midX(), th.midY(), th.width() / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

std::string Slider::describe() const { return "value=" + num(value_) + " range=" + num(min_) + ".." + num(max_); }

// ---- switch ------------------------------------------------------------------------------

void Switch::init() {
    Control::init();
    Rect f = frame();
    // Keeps the origin but replaces whatever size the frame had.
    setFrame(Rect(f.x(), f.y(), 51, 31));
    setBackgroundColor(Color::clear());
}

void Switch::endTracking(const Touch* t, const Event*) {
    // Tests the real bounds without the slop: lifting 30 outside doesn't flip the switch, though
    // Control may still report TouchUpInside. The redraw comes from the setHighlighted(false) that
    // touchesEnded calls next.
    if (t && bounds().contains(t->locationInView(this))) {
        on_ = !on_;
        sendActionsForControlEvents(ValueChanged);
    }
}

void Switch::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    Rect b = bounds();
    roundRect(cr, b, b.height() / 2);
    fill(cr, on_ ? onTintColor : Color::white(0.9));
    cairo_fill(cr);
    // The knob leaves a margin of 1 all round. At 51 by 31 its diameter is 29, and its left edge
    // moves from 1 when off to 51 - 29 - 1 = 21 when on.
    double d = b.height() - 2;
    double x = on_ ? b.maxX() - d - 1 : b.x() + 1;
    cairo_arc(cr, x + d / 2, b.midY(), d / 2, 0, 2 * M_PI);
    fill(cr, Color::whiteColor());
    cairo_fill(cr);
}

std::string Switch::describe() const { return on_ ? "on" : "off"; }

// ---- page control ---------------------------------------------------------------------------

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Fewer pages pull the current one back: page 4 becomes 2 when 3 pages remain. The inner max
    // keeps the upper limit at 0 when there are no pages.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}

void PageControl::setCurrentPage(int p) { current_ = std::clamp(p, 0, std::max(0, pages_ - 1)); }

// Centres the row of dots in the bounds. Three pages 16 apart around a middle of 100 have centres
// at 84, 100 and 116. The current dot's image sets the size for the whole row.
Rect PageControl::dotRect(int i) const {
    Size s = currentDotImage ? currentDotImage->size() : Size{7, 7};
    double total = pages_ * dotSpacing;
    double x0 = bounds().midX() - total / 2 + dotSpacing / 2;
    return Rect(x0 + i * dotSpacing - s.width / 2, bounds().midY() - s.height / 2, s.width, s.height);
}

void PageControl::endTracking(const Touch* t, const Event*) {
    if (!t || pages_ == 0) return;
    Point p = t->locationInView(this);
    int before = current_;
    // A tap moves one page towards the side it lands on, whichever dot is under it. Going through
    // the virtual setter lets a subclass see the change.
    if (p.x < bounds().midX()) setCurrentPage(current_ - 1);
    else setCurrentPage(current_ + 1);
    // The setter clamps, so a tap past the first or last page changes nothing and sends nothing.
    if (before != current_) sendActionsForControlEvents(ValueChanged);
}

void PageControl::draw(void* crv, const Rect&) const {
    if (hidesForSinglePage && pages_ <= 1) return;
    auto* cr = static_cast<cairo_t*>(crv);
    for (int i = 0; i < pages_; ++i) {
        Rect r = dotRect(i);
        // The two images are independent: a dot whose image isn't set is drawn as a circle.
        auto img = i == current_ ? currentDotImage : dotImage;
        if (img) {
            drawImage(cr, *img, r, ContentMode::Center);
            continue;
        }
        fill(cr, i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        cairo_arc(cr, r.midX(), r.midY(), r.width() / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

std::string PageControl::describe() const { return "page=" + std::to_string(current_) + "/" + std::to_string(pages_); }

// ---- segmented control -------------------------------------------------------------------------

void SegmentedControl::endTracking(const Touch* t, const Event*) {
    if (!t || items_.empty()) return;
    Point p = t->locationInView(this);
    if (!bounds().contains(p)) return;
    // Divides the width evenly: at 300 wide with 3 segments, x = 250 gives 250 / 100, cut to 2.
    // The clamp below keeps a point on the right edge in the last segment.
    int i = static_cast<int>((p.x - bounds().x()) / (bounds().width() / items_.size()));
    i = std::clamp(i, 0, static_cast<int>(items_.size()) - 1);
    // Tapping the selected segment again is not a change, except in momentary mode, where each tap
    // counts.
    if (i == selected_ && !momentary) return;
    selected_ = i;
    sendActionsForControlEvents(ValueChanged);
    // Cleared after sending, so the action can still read which segment was tapped.
    if (momentary) selected_ = -1;
}

void SegmentedControl::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    if (items_.empty()) return;
    double w = bounds().width() / items_.size();
    Color tint = tintColor();
    for (size_t i = 0; i < items_.size(); ++i) {
        Rect r(bounds().x() + i * w, bounds().y(), w, bounds().height());
        bool sel = static_cast<int>(i) == selected_;
        if (sel) {
            fill(cr, tint);
            cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
            cairo_fill(cr);
        }
        drawText(cr, items_[i], Font::systemFont(13), sel ? Color::whiteColor() : tint,
                 Rect(r.x(), r.midY() - 8, r.width(), 17), TextAlignment::Center, LineBreakMode::TruncateTail, 1);
    }
    // The border comes last so that the selected segment's fill doesn't cover it.
    fill(cr, tint);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, bounds().x() + 0.5, bounds().y() + 0.5, bounds().width() - 1, bounds().height() - 1);
    cairo_stroke(cr);
}

std::string SegmentedControl::describe() const { return "selected=" + std::to_string(selected_); }

// ---- progress and activity ----------------------------------------------------------------------------

void ProgressView::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    Rect b = bounds();
    // At 0.25, a bar 200 wide is filled for 50. A progress image is squeezed into that part, not
    // cropped to it.
    double split = b.x() + b.width() * progress_;
    if (trackImage) drawImage(cr, *trackImage, b, ContentMode::ScaleToFill);
    else {
        fill(cr, trackTintColor);
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        cairo_fill(cr);
    }
    if (progressImage)
        drawImage(cr, *progressImage, Rect(b.x(), b.y(), split - b.x(), b.height()), ContentMode::ScaleToFill);
    else {
        fill(cr, progressTintColor);
        cairo_rectangle(cr, b.x(), b.y(), split - b.x(), b.height());
        cairo_fill(cr);
    }
}

std::string ProgressView::describe() const { return "progress=" + num(progress_); }

void CircularProgressView::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    Rect b = bounds();
    // Half the line lies outside the radius, so that much is taken off: in 40 by 40 with a line of
    // 3 the radius is 18.5 and the ring just reaches the edge.
    double r = std::min(b.width(), b.height()) / 2 - lineWidth / 2;
    cairo_set_line_width(cr, lineWidth);
    fill(cr, trackColor);
    cairo_arc(cr, b.midX(), b.midY(), r, 0, 2 * M_PI);
    cairo_stroke(cr);
    if (progress_ <= 0) return;
    fill(cr, progressColor);
    // Starts at the top and runs clockwise, as cairo's angles grow that way with y pointing down.
    // At 0.25 the arc ends at angle 0, on the right.
    cairo_arc(cr, b.midX(), b.midY(), r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress_);
    cairo_stroke(cr);
}

std::string CircularProgressView::describe() const { return "progress=" + num(progress_); }

ActivityIndicatorView::ActivityIndicatorView(Style s) : style_(s) {
    double d = s == Style::WhiteLarge ? 37 : 20;
    setFrame(Rect(0, 0, d, d));
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(false);
    if (s == Style::Gray) color = Color::gray();
    // The default of hidesWhenStopped is already in place here, so a new indicator starts out
    // hidden until startAnimating shows it.
    setHidden(hidesWhenStopped);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (turn_) turn_->invalidate();
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
    // A second call while running must not add another timer, which would make the spokes turn
    // twice as fast.
    if (turn_) return;
    // A strong pointer in the callback would let the timer keep alive the view that owns it. The
    // view must be held by a shared_ptr; otherwise this stays empty and the ticks do nothing.
    std::weak_ptr<Responder> weak = weak_from_this();
    turn_ = core::RunLoop::main().schedule(1.0 / 12, true, [weak](core::Timer&) {
        auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock());
        if (!self) return;
        // Twelve steps at twelve per second make one full turn each second.
        self->phase_ = (self->phase_ + 1) % 12;
        self->setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (turn_) turn_->invalidate();
    // Dropping the timer lets the next startAnimating schedule a new one. phase_ is kept, so the
    // turn resumes where it stopped.
    turn_.reset();
    if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    cairo_set_line_width(cr, std::max(2.0, r / 5));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // Opacity climbs in equal steps from a quarter to full over the twelve spokes: at phase 0,
        // spoke 0 gets 0.25 and spoke 11 gets 0.25 + 0.75 = 1, both scaled by the colour's own
        // alpha.
        fill(cr, color.withAlpha(color.a * (0.25 + 0.75 * ((i + phase_) % 12) / 11.0)));
        cairo_move_to(cr, b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
        cairo_line_to(cr, b.midX() + std::cos(a) * r * 0.95, b.midY() + std::sin(a) * r * 0.95);
        cairo_stroke(cr);
    }
}

std::string ActivityIndicatorView::describe() const { return animating_ ? "animating" : "stopped"; }

}  // namespace ui
