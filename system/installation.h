#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rimbel {

// Absolute path of the running program; empty when the system does not say.
std::string EigenerPfad();

// Where the programs of one installation find each other, never through
// PATH: beside each other (build tree), or bin/rimbel and
// libexec/rimbel/rimbel-fenster under one prefix (installed).
std::vector<std::string> BegleitprogrammKandidaten(const std::string &programmverzeichnis,
                                                   const std::string &name);
std::vector<std::string> FensterprogrammKandidaten(const std::string &programmverzeichnis);
std::vector<std::string> StarterKandidaten(const std::string &programmverzeichnis);

// The first candidate that is an executable regular file.
std::optional<std::string> ErsterAusfuehrbarer(const std::vector<std::string> &kandidaten);

// The working directory, for messages and the log-in entry. Throws Dateifehler.
std::string Arbeitsverzeichnis();

} // namespace rimbel
