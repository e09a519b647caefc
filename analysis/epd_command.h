// `tolvar epd`: a test suite of EPD records searched position by position, each found
// move checked against its best moves and the moves to avoid.
#pragma once

// `argc` and `argv` hold what follows the word `epd`. The process's exit status: 0 the
// suite was read whole, 1 a record or the file was bad, 2 bad usage.
int RunEpdProgram(int argc, char** argv);
