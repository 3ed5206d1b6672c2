// Keeps the game library non-empty while folders are still being filled.
namespace vorna {
const char* GameVersion() {
  return "0.1.0";
}
}  // namespace vorna
