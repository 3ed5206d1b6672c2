#include "platform/ui/UIWidget.h"

namespace vorna {

// Out of line so the interface has one home for its type information.
UIWidget::~UIWidget() = default;

}  // namespace vorna
