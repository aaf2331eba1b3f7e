// What each command module gives the command table.
#pragma once

#include <vector>

#include "commands/command_table.h"

int addExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> addUsage();

int analyzeExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> analyzeUsage();

int downloadExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> downloadUsage();

int getExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> getUsage();

int getdocumentExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> getdocumentUsage();

int orderExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> orderUsage();

int removeExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> removeUsage();

int setExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> setUsage();

int unsetExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> unsetUsage();

int updateExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> updateUsage();

int rebootExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> rebootUsage();

int listExecute(const Invocation& invocation, int argc, char** argv);
std::vector<const char*> listUsage();
