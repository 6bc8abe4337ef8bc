// Shown files and ordinary ANSI art, each turned into the other, so that a
// sysop can draw the door's screens in an ANSI editor.
//
// ANSI art here is what art editors load and save: code page 437 bytes, SGR
// colour sequences, rows ended by CR LF (a row filled to column 80 runs on
// into the next without one), and a SAUCE record after a Ctrl-Z. A shown
// file of several pages becomes one 25-row screen per page, one below the
// other, and such a tall picture is cut back into pages of 25 rows.
//
// Both ways go through the screen: a shown file is drawn as the door draws
// it for a caller with colour, page by page, and what lands in each cell is
// written out; ANSI art is drawn onto a canvas and the door's format is
// written to put the same cells on the caller's screen. What the door's
// format cannot show is reported, never dropped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/screen_model.h"

struct ArtConversion {
    bool ok = false;
    std::string bytes;  // the converted file, when ok (and not handed to a sink)
    std::string error;  // one line saying what stood in the way, when not
};

// Takes converted bytes piece by piece, in order; false when a piece could
// not be taken, which ends the conversion.
using ArtSink = std::function<bool(const std::string& piece)>;

// The screens a caller with colour sees while the door shows the file: one
// per page, each as it stands when the door pauses (or ends), with the
// door's default page length.
std::vector<ScreenGrid> shown_file_pages(const std::string& contents);

// A shown file's contents as ANSI art with a SAUCE record; title names the
// file in the record, date is its CCYYMMDD date. The art is handed to sink
// as it is made, so that the memory taken is that of one page however many
// pages the file has; false when the sink refused a piece.
bool write_shown_text_as_ansi_art(const std::string& contents, const std::string& title, const std::string& date,
                                  const ArtSink& sink);

// The same art gathered in the result.
ArtConversion shown_text_as_ansi_art(const std::string& contents, const std::string& title,
                                     const std::string& date);

// ANSI art (with or without SAUCE, comments and Ctrl-Z) as a shown file.
ArtConversion ansi_art_text_as_shown_file(const std::string& art);

// The same for files: the path is read with the door's case-blind lookup.
// The SAUCE title is the file's name and the date today's. A file larger
// than the door reads (kFileReadLimit) is refused, never cut.
ArtConversion shown_file_as_ansi_art(const std::string& path);
ArtConversion ansi_art_as_shown_file(const std::string& path);

// shown_file_as_ansi_art handing the art to sink as it is made; ok then
// carries no bytes. Nothing reaches the sink when the file cannot be read.
ArtConversion write_shown_file_as_ansi_art(const std::string& path, const ArtSink& sink);
