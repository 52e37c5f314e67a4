// The library is compiled with hidden symbols; CODEX_EXPORT marks the exports, and the export
// maps (Codex.map, Codex64.map) then choose which of them each build lists.
#pragma once

#define CODEX_EXPORT __attribute__((visibility("default")))
