/*
 * Supplies the interface's destructor and a Poll that does nothing, for services that queue no
 * reports.
 */
#include "platform/ads/AdsSdk.h"

namespace vorna {

AdsSdk::~AdsSdk() = default;

void AdsSdk::Poll() {}

}  // namespace vorna
