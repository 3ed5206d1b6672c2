/*
 * Edits and draws a single line of text that grows and shrinks only at its end. Focus gates the
 * player's input: GainFocus starts the platform keyboard, InsertText, SetComposition and HandleKey
 * do nothing without focus, and LoseFocus stops the keyboard. Committed text and the input
 * method's composition are kept apart and joined only for drawing, so an abandoned composition
 * never reaches the callbacks. Edits move the start of the blink, which keeps the caret visible
 * while the player types.
 */
#include "platform/ui/UIInputField.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/Utf8.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TextInput.h"
#include "platform/ui/UICanvas.h"

namespace vorna {

namespace {

constexpr double kBlinkPeriod = 1.0;  // caret on for the first half, off for the second

}  // namespace

// Members not listed here start from their defaults, so the copy is unfocused with empty caches
// and callbacks. A new setting must be added to this list, or copies lose it.
UIInputField::UIInputField(const UIInputField& other)
    : ComponentOf<UIInputField>(other),
      UIWidget(other),
      characterLimit(other.characterLimit),
      placeholder(other.placeholder),
      fontSize(other.fontSize),
      textColor(other.textColor),
      placeholderColor(other.placeholderColor),
      caretColor(other.caretColor),
      padding(other.padding),
      text_(other.text_) {}

double UIInputField::Now() const {
  Engine* e = engine();
  return e ? e->time().wall : 0.0;
}

double UIInputField::SecondsToNextBlink() const {
  if (!focused_) return -1;
  const double phase = std::fmod(Now() - blinkFrom_, kBlinkPeriod);
  // With a one second period, phase 0.3 is in the visible half and leaves 0.2 s; phase 0.7 is in
  // the hidden half and leaves 0.3 s.
  return phase < kBlinkPeriod / 2 ? kBlinkPeriod / 2 - phase : kBlinkPeriod - phase;
}

TextInput* UIInputField::Keyboard() const {
  Engine* e = engine();
  TextInput* keyboard = e ? e->textInput() : nullptr;
  return keyboard && keyboard->Available() ? keyboard : nullptr;
}

// The string is taken by value, so a caller may pass text() back in although text_ is cleared
// first. Sanitizing before Append mends broken bytes, which Append alone would drop.
void UIInputField::SetText(std::string text) {
  text_.clear();
  Append(utf8::Sanitize(text));
}

bool UIInputField::Append(std::string_view input) {
  std::size_t units = utf8::Utf16Length(text_);
  const std::size_t limit = characterLimit > 0 ? static_cast<std::size_t>(characterLimit) : SIZE_MAX;
  bool added = false;
  std::size_t pos = 0;
  while (pos < input.size()) {
    char32_t cp = 0;
    if (!utf8::Next(input, pos, cp)) continue;        // broken bytes from outside are dropped
    if (cp < 0x20 || cp == 0x7F) continue;            // one line: no control characters
    // With a limit of 5 and 4 units held, an emoji needs 2 and stops the loop. A letter after it
    // is refused too, though it would fit, so the text never skips over a character.
    if (units + utf8::Utf16Units(cp) > limit) break;  // full: the rest of the input is refused
    utf8::Append(text_, cp);
    units += utf8::Utf16Units(cp);
    added = true;
  }
  return added;
}

void UIInputField::InsertText(std::string_view utf8) {
  if (!focused_) return;
  composition_.clear();
  blinkFrom_ = Now();
  // The callback runs last, when the composition is already cleared, and not at all when the limit
  // or the filter let nothing through.
  if (Append(utf8) && onValueChanged) onValueChanged(text_);
}

void UIInputField::SetComposition(std::string_view utf8) {
  if (!focused_) return;
  composition_ = utf8::Sanitize(utf8);
  blinkFrom_ = Now();
}

void UIInputField::HandleKey(Key key) {
  if (!focused_) return;
  if (key == Key::Return) {
    EndEditing();
    return;
  }
  // While composing, Backspace belongs to the input method.
  if (key == Key::Backspace && composition_.empty() && utf8::PopBack(text_)) {
    blinkFrom_ = Now();
    if (onValueChanged) onValueChanged(text_);
  }
}

void UIInputField::OnPressReleased(int, bool inside) {
  SceneObject* obj = gameObject();
  if (!inside || !obj || !obj->activeInHierarchy() || focused_) return;
  if (UICanvas* canvas = UICanvas::Of(obj)) canvas->SetFocus(this);
}

void UIInputField::EndEditing() {
  if (!focused_) return;
  UICanvas* canvas = UICanvas::Of(gameObject());
  // The canvas is asked to drop the focus while it still points here, so its record does not
  // outlive the editing. Otherwise the field ends the editing itself, still notifying.
  if (canvas && canvas->focusedField() == this) {
    canvas->SetFocus(nullptr);
  } else {
    LoseFocus(true);
  }
}

void UIInputField::GainFocus() {
  // The field is marked focused before the keyboard is looked up, so it accepts text and keys even
  // with no keyboard to start.
  focused_ = true;
  composition_.clear();
  blinkFrom_ = Now();
  TextInput* keyboard = Keyboard();
  if (!keyboard) return;  // headless: no keyboard to raise
  std::optional<RectF> area;
  if (UICanvas* canvas = UICanvas::Of(gameObject())) area = canvas->ScreenRectOf(gameObject());
  keyboard->Start(area);
}

void UIInputField::LoseFocus(bool notify) {
  if (!focused_) return;
  // Cleared before the callback runs: an onEndEdit that calls EndEditing again returns at once
  // instead of recursing.
  focused_ = false;
  composition_.clear();
  if (TextInput* keyboard = Keyboard()) keyboard->Stop();
  if (notify && onEndEdit) onEndEdit(text_);
}

void UIInputField::OnDestroy() {
  if (!focused_) return;
  LoseFocus(false);  // no callback into code that may be going away with this field
  // The canvas must not keep a pointer to a destroyed field. As focused_ is already false, a
  // LoseFocus reached from here does nothing and onEndEdit stays silent.
  if (UICanvas* canvas = UICanvas::Of(gameObject()); canvas && canvas->focusedField() == this)
    canvas->SetFocus(nullptr);
}

void UIInputField::Draw(Renderer& renderer, const UIFrame& frame) {
  const float k = frame.rect.w > 0 ? frame.visual.w / frame.rect.w : 1;
  const float pad = padding * frame.scale * k;
  const RectF inner{frame.visual.x + pad, frame.visual.y, std::max(0.0f, frame.visual.w - 2 * pad),
                    frame.visual.h};
  // The pressed shrink k is left out of the font size and applied to the finished texture, so
  // pressing does not rasterise the text again.
  const int px = static_cast<int>(std::lround(fontSize * frame.scale));
  if (px <= 0 || inner.w <= 0) return;
  const float lineH = static_cast<float>(UITextCache::LineHeight(px, false)) * k;
  const float top = inner.y + (inner.h - lineH) / 2;
  const std::string shown = text_ + composition_;
  const TextStyle style{px, false, 0, TextHAlign::Left};

  // Long text slides left so the end (where the caret is) stays in view; it is clipped to the field.
  const float shownW = UITextCache::Measure(shown, style).x * k;
  const float caretW = std::max(2.0f, std::round(3 * frame.scale));
  const float caretGap = std::max(1.0f, std::round(3 * frame.scale));
  // Only the overflow shifts the text: 400 wide in an inner width of 300 at x 50, with gap and
  // caret 3 each, starts at -56, and the caret ends at 350, the inner right edge.
  const float x = std::round(inner.x - std::max(0.0f, shownW + caretGap + caretW - inner.w));
  RectI clip{static_cast<int>(std::floor(inner.x)), static_cast<int>(std::floor(frame.visual.y)),
             static_cast<int>(std::ceil(inner.w)), static_cast<int>(std::ceil(frame.visual.h))};
  // The field's clip is intersected with the one it inherits, so a field scrolled partly out of
  // view cannot draw outside it. No overlap gives a zero size, not a negative one.
  if (frame.clip) {
    const int x0 = std::max(clip.x, frame.clip->x), y0 = std::max(clip.y, frame.clip->y);
    const int x1 = std::min(clip.x + clip.w, frame.clip->x + frame.clip->w);
    const int y1 = std::min(clip.y + clip.h, frame.clip->y + frame.clip->h);
    clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }
  renderer.SetClip(clip);

  if (renderer.DrawsPixels()) {
    if (shown.empty() && !placeholder.empty()) {
      if (TexturePtr t = placeholderCache_.Render(placeholder, style))
        renderer.DrawTexture(*t, {std::round(inner.x), std::round(top), t->width * k, t->height * k},
                             Multiply(placeholderColor, frame.tint));
    } else if (!shown.empty()) {
      if (TexturePtr t = textCache_.Render(shown, style))
        renderer.DrawTexture(*t, {x, std::round(top), t->width * k, t->height * k},
                             Multiply(textColor, frame.tint));
    }
  }
  if (focused_ && !composition_.empty()) {
    // The underline starts where the committed text ends, so this must be measured with the same
    // style and k as shownW.
    const float from = UITextCache::Measure(text_, style).x * k;
    const float thick = std::max(1.0f, std::round(2 * frame.scale));
    renderer.FillRect({x + from, top + lineH - thick, shownW - from, thick}, Multiply(textColor, frame.tint));
  }
  // The same phase test as SecondsToNextBlink, so a redraw timed by that method finds the caret
  // changed.
  if (focused_ && std::fmod(Now() - blinkFrom_, kBlinkPeriod) < kBlinkPeriod / 2) {
    renderer.FillRect({x + shownW + (shown.empty() ? 0 : caretGap), top, caretW, lineH},
                      Multiply(caretColor, frame.tint));
  }
  // Puts back the inherited clip; without this, later drawing would be cut to the field.
  renderer.SetClip(frame.clip);
}

}  // namespace vorna
