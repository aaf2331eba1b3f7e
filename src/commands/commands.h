// What each command module gives the command table.
#pragma once

#include <vector>

#include "commands/command_table.h"

bool addParse(const Command& command, char option, const char* arg);
int addExecute(int argc, char** argv);
std::vector<const char*> addUsage();

bool analyzeParse(const Command& command, char option, const char* arg);
int analyzeExecute(int argc, char** argv);
std::vector<const char*> analyzeUsage();

bool downloadParse(const Command& command, char option, const char* arg);
int downloadExecute(int argc, char** argv);
std::vector<const char*> downloadUsage();

int getExecute(int argc, char** argv);
// Two texts: the first with the system and connection options, the second for -L, which shows none
// of them.
std::vector<const char*> getUsage();

int getdocumentExecute(int argc, char** argv);
// The vector is built anew at each call and holds pointers to the translated texts, not copies of
// them.
std::vector<const char*> getdocumentUsage();

bool orderParse(const Command& command, char option, const char* arg);
int orderExecute(int argc, char** argv);
// The -L form keeps -i, -x idlist= and -d, since the update list is needed on this host as well.
std::vector<const char*> orderUsage();

bool removeParse(const Command& command, char option, const char* arg);
int removeExecute(int argc, char** argv);
std::vector<const char*> removeUsage();

int setExecute(int argc, char** argv);
std::vector<const char*> setUsage();

int unsetExecute(int argc, char** argv);
std::vector<const char*> unsetUsage();

bool updateParse(const Command& command, char option, const char* arg);
int updateExecute(int argc, char** argv);
std::vector<const char*> updateUsage();

int rebootExecute(int argc, char** argv);
std::vector<const char*> rebootUsage();

bool listParse(const Command& command, char option, const char* arg);
int listExecute(int argc, char** argv);
// A single text, without an -L form; the systems come from -n or -x mlist=.
std::vector<const char*> listUsage();
