// The engine's version, as its banner, its protocol identities and its annotations give it.
#pragma once

constexpr const char* EngineVersion = "1.0.4";
