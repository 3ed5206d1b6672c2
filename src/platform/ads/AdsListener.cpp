/*
 * Turns the ad enumerators into fixed texts for the log and gives AdsListener its destructor.
 */
#include "platform/ads/AdsListener.h"

namespace vorna {

AdsListener::~AdsListener() = default;

std::string_view AdsErrorName(AdsError error) {
  switch (error) {
    case AdsError::Unknown:
      return "Unknown";
    case AdsError::NotSupported:
      return "NotSupported";
    case AdsError::NotInitialized:
      return "NotInitialized";
    case AdsError::InvalidArgument:
      return "InvalidArgument";
    case AdsError::NoFill:
      return "NoFill";
    case AdsError::NotReady:
      return "NotReady";
    case AdsError::AlreadyShowing:
      return "AlreadyShowing";
    case AdsError::NetworkError:
      return "NetworkError";
    case AdsError::Timeout:
      return "Timeout";
    case AdsError::Internal:
      return "Internal";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. With no default case
  // in the switch, a compiler can warn when a new enumerator has no name here.
  return "Unknown";
}

std::string_view AdsCompletionName(AdsCompletion completion) {
  switch (completion) {
    case AdsCompletion::Completed:
      return "Completed";
    case AdsCompletion::Skipped:
      return "Skipped";
    case AdsCompletion::Unknown:
      return "Unknown";
  }
  // The same fallback as in AdsErrorName; it reads like the real Unknown enumerator.
  return "Unknown";
}

}  // namespace vorna
