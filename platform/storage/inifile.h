// The text of the settings files: sections of Name=Text lines, names kept as written and found
// ignoring case, any name or text stored unchanged.
//
//   ; comment
//   [HKEY_LOCAL_MACHINE\Software\Korvella\Save]
//   Save1=F1
//
// "%XX" (two hex digits) stands for the byte XX. The writer uses it only where a character would
// otherwise be read differently: "%" itself, control characters (line breaks), blanks at either
// end of a name or a text, "=" in a name, and "[", ";", "#" or "@" opening a name. The reader
// takes a "%" that is not followed by two hex digits as itself, so hand-edited files read as they
// look; blanks around names and texts are not part of them. A UTF-8 byte order mark at the start
// is skipped, and a section line may end in a comment ("[Key] ; note").
//
// Every line the writer did not change is written back as it stands, in its place: comments,
// blank lines, lines the reader did not understand (a section line without its "]" and the values
// under it, which belong to no section), and the entries and section lines that were not set.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    struct Entry {
        std::string name;
        std::string text;
        std::vector<std::string> before;  // the lines kept as they stand just above the entry
        std::string line;                 // as read; empty when written from name and text
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::string header;              // the section line as read; empty when written from the name
        std::vector<std::string> after;  // the lines kept as they stand below the last entry
    };

    // Reads a file's text: sections, their Name=Text entries, and every other line kept.
    static IniFile parse(std::string_view text);
    // The file's text, CR LF after every line.
    std::string text() const;

    // The text of a name in a section (both ignoring case), or nothing.
    std::optional<std::string> get(std::string_view section, std::string_view name) const;
    // Sets a text; an entry or section of the same name in another case takes the spelling given.
    // A new entry goes below the section's last entry, a new section at the end of the file.
    void set(std::string_view section, std::string_view name, std::string_view value);

    std::vector<std::string> lead;  // the lines above the first section, kept as they stand
    std::vector<Section> sections;
};

// Whether two names are one name for the registry: equal once case is folded.
bool sameName(std::string_view a, std::string_view b);

}  // namespace platform
