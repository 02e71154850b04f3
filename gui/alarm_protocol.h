#pragma once

// The lines the window and its alarm player process exchange, one per line, UTF-8.
//
// To the player, one request at a time; each is answered with "done" once carried out:
//   play PATH   play PATH (percent-encoded, may be empty) from its start, in a loop
//   stop        stop playing
//   ping        only the answer: the player is alive
// From the player, besides "done":
//   ready VOLUME LOOPS MUTED   once, when it can take requests
//   file loaded|invalid|none   after a new file's loading has ended: playable or not
//   playing | stopped          its playback state
//   position MS                where it plays
namespace alarm_protocol {
inline constexpr char Play[] = "play";
inline constexpr char Stop[] = "stop";
inline constexpr char Ping[] = "ping";
inline constexpr char Done[] = "done";
inline constexpr char Ready[] = "ready";
inline constexpr char File[] = "file";
inline constexpr char Playing[] = "playing";
inline constexpr char Stopped[] = "stopped";
inline constexpr char Position[] = "position";
inline constexpr char Loaded[] = "loaded";
inline constexpr char Invalid[] = "invalid";
inline constexpr char NoFile[] = "none";
} // namespace alarm_protocol
