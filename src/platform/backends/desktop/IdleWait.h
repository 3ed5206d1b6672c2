#pragma once

struct SDL_Window;

namespace vorna {

class Engine;
class HttpClient;

// The desktop loop's sleep when the engine wants no frames: returns when an SDL event is queued,
// when a network transfer has ended (or anything else makes the engine want a frame), when a
// Snooze is due, or after `maxMs`. While transfers are pending it sleeps on their sockets and on
// the display's connection together, advancing the transfers itself, so a request that takes long
// costs no frames and no CPU. The event that ended the wait stays queued for the loop.
void WaitForWork(Engine& engine, HttpClient* http, SDL_Window* window, int maxMs);

}  // namespace vorna
