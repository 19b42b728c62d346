// Typed settings in the registry, each read or write one whole open, access and close cycle, so
// that nothing is cached and a value one program writes is what the other reads next.
#pragma once

#include <string>

#include "platform/registry/WinReg.h"

// Read routines never create a key or value; a missing key or value yields Default. A value of a
// type other than a string raises vcl::ERegistryException ("Invalid data type for '%s'").
bool ReadRegBool(HKEY Root, const std::string& Key, const std::string& Name, bool Default);
int ReadRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int Default);
std::string ReadRegString(HKEY Root, const std::string& Key, const std::string& Name,
                          const std::string& Default);

// Write routines store every value as a REG_SZ text ("1"/"0", decimal, the text), creating the key
// path. A key that can be neither opened nor created is skipped without a message, and the routine
// answers false, for a caller that must say whether it stored anything; a refused write raises
// vcl::ERegistryException ("Failed to set data for '%s'"). A value stored as that very text already
// is not written again.
bool WriteRegBool(HKEY Root, const std::string& Key, const std::string& Name, bool Value);
bool WriteRegInteger(HKEY Root, const std::string& Key, const std::string& Name, int Value);
bool WriteRegString(HKEY Root, const std::string& Key, const std::string& Name,
                    const std::string& Value);
