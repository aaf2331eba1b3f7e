// Properties files: lines that pair a key with a value, read into tables.
// A table may hold one key several times; a lookup sees the pair added last.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

struct Properties {
  std::string name;  // a label for the table
  // Every value ever added for a key, oldest first. A list keeps the strings
  // handed out by propertiesGet in place while newer pairs shadow them, at
  // the cost of one small node a value.
  std::map<std::string, std::list<std::string>, std::less<>> entries;
};

// expectedEntries is a size hint only: the table grows as pairs are added and
// ignores it.
std::unique_ptr<Properties> newProperties(const char* name, int expectedEntries);

// Adds the pairs of the file at path. Returns 0 when the whole file was read,
// -1 when it could not be opened or read (errno tells why). A syntax error ends
// the process with "<path>: error on line <n>" and status 1.
int propertiesLoad(Properties& table, const char* path);

// The value of the newest pair with the key, or null; owned by the table.
const char* propertiesGet(const Properties& table, const char* key);

// Replaces the value of the key's newest pair, or adds the pair.
void propertiesSet(Properties& table, const char* key, const char* value);
