/*
 * Counts distinct keys, so overwriting a value leaves the result unchanged.
 */
#include "flow/SUserValue.h"

std::size_t SUserValue::Count() const {
  return _values.size();
}
