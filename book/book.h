// The opening book module: loads the book files and looks positions up in them. It
// knows nothing of the engine's types; positions come in as FEN text.
#pragma once

extern "C" {
int  INITIALIZE(const char* tournament_book, const char* main_book);   // 0 loaded, 1-4 failures
void CLOSE_BOOK();
}
