// PlayView.h - what the play page draws after a frame, and what it labels
// and colours things with: the page's presenter, beside the page's program.
//
// The page keeps no copy of the host's names, keys or colours: the
// catalogue gives them, and the view says what happened in the host's own
// terms (an ability by its place in the catalogue).

#pragma once

#include "session/LiveSession.h"

#include <cstddef>
#include <string>

namespace sim {

// The world after the last frame, for drawing: the player, korva, the
// wanted level, texts on screen, the squad and the shooter, cars, the
// ground and water, the blasts from index blasts_from on and the timeline
// lines from lines_from on (as korva-sim run prints them).
std::string PlayViewJson(LiveSession& session, std::size_t blasts_from, std::size_t lines_from);

// The abilities in the dispatch's order: name, key, prices, colour, and
// the limits of the files the page reads and writes.
std::string PlayCatalogueJson();

} // namespace sim
