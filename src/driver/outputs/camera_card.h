// The outputs on a camera's card, named the way the camera names its own
// files (the Design rule for Camera File system, DCF): inside a DCF folder
// of the card's DCIM folder, three digits from 100 to 999 and five letters,
// digits or "_" ("DCIM/100CANON"), each movie under a four-character prefix
// and a four-digit number ("MVI_0014.MOV"), its thumbnail under the same
// name with ".JPG".
//
// The names in a card's folders are not ours: only names of exactly these
// forms are read, and the outputs' names are made from their prefix letters
// and digits alone, so that no name from the card can lead outside the DCF
// folder. A folder found in a listing counts only when it is a folder
// itself, not a link.
#pragma once

#include <string>

#include "driver/outputs/card_number_claim.h"

namespace tallowick {

// What an /o: path is, as far as a camera's card goes.
struct CardFolder {
  enum class Kind {
    NotACard,  // any other path: the outputs are named as elsewhere
    Card,      // the outputs go into `folderPath`
    Refused,   // a card that no DCF folder can be chosen on: `problem`
  };
  Kind kind = Kind::NotACard;
  // For `Card`: the DCF folder the outputs go into, a path that begins with
  // the /o: path ("card/DCIM/100CANON").
  std::string folderPath;
  // For `Refused`: why, for the user, after "/o:" and the path as given.
  std::string problem;
};

// Whether the folder `path` (an /o: path) is a card (a folder that holds a
// folder DCIM), a card's DCIM folder, or a DCF folder inside DCIM. For a
// card or its DCIM, the outputs go into the DCF folder of DCIM with the
// highest number (the one the camera writes into); for a DCF folder, into
// that one. A path that names no existing folder is no card.
CardFolder FindCardFolder(const std::string& path);

// The names of one input's outputs in a DCF folder.
struct CardOutputs {
  std::string moviePath;
  std::string thumbnailPath;
  // The movie's name from the card's top, as "DCIM/100CANON/MVI_0014.MOV".
  std::string shownName;
  // The DCF folder that was made for them; empty when none was.
  std::string madeFolder;
  // Their number, claimed in the folder: no other converter gives it to a
  // file of its own while the claim is held.
  CardNumberClaim claim;
};

// Chooses the next names in the DCF folder `folderPath` (of
// `FindCardFolder`) and claims their number: the prefix that most of the
// folder's files have (of two as common, the one whose files reach the
// higher number, and of two alike in that too, the first in the order of
// their bytes; when it holds none, the one of the full folder the files came
// on from, or of the DCF folder numbered one below, or "MVI_"),
// and the first number after the highest file number in the folder,
// whatever the prefix or extension, that no other converter has claimed.
// When that would be past 9999, the next DCF folder takes them: the folder
// of DCIM with the next number, or, when there is none, a new one of that
// number with the same five characters (or the one another converter made
// meanwhile), whose files then take the full folder's prefix. False, with
// why for the user in `problem`, when a folder cannot be read or made, or
// the folder numbered 999 is full.
bool NextCardOutputs(const std::string& folderPath, CardOutputs* outputs, std::string* problem);

}  // namespace tallowick
