// The settings an xboard front end offers in its engine-settings dialog: the `feature
// option` lines that define them and the `option` command that sets them. The thread
// count and the table size are not among them: `cores` and `memory` carry those.
#pragma once
#include <string_view>

struct EngineContext;

// One `feature option="..."` line per setting, each with its value as it stands.
void SendOptionFeatures(const EngineContext& engine);

// `option NAME=VALUE`, or `option NAME` for a button. MultiPV and the book count from the
// next search (an analysis starts again with them at once), the log and the table's clear
// at once while idle (a clear asked for during a search is done when the next one
// starts). An unknown name or a bad value gets an `Error (...)` line and changes nothing.
void HandleOptionCommand(EngineContext& engine, std::string_view argument);
