// The files of the game directory that every node shares, named once.
#pragma once

#include <array>

inline constexpr const char* kGameFile = "GAMEINFO.QRV";
inline constexpr const char* kScoreFile = "SCOREDAT.QRV";
inline constexpr const char* kConfigFile = "QRVL.CFG";
// The sysop's options; every option is off without it.
inline constexpr const char* kOptionsFile = "QRVLOPTS.CFG";
// Held while a node writes any of the others or reads the configuration.
inline constexpr const char* kLockFile = "LOCK.QRV";
// Who is in the door on each node.
inline constexpr const char* kNodeRegistryFile = "NODES.QRV";

inline constexpr std::array<const char*, 6> kSharedFiles = {kGameFile,   kScoreFile,        kLockFile,
                                                            kConfigFile, kNodeRegistryFile, kOptionsFile};
