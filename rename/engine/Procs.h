// The rename operations both rename programs share: numbered names of the form generic name,
// divider, counter, each file keeping its folder and extension; a new extension for a batch; and
// the stored naming settings.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Classes.h"

inline constexpr int kLastCounter = 2147483646;

// Gives every file of Batch (in list order, one sequence of numbers for all folders) the first
// free numbered name, and moves the files in one undoable shell file operation.
void RenameFiles(const vcl::TStringList& Batch, const std::string& GenericName,
                 const std::string& Divider, int Digits);
// Gives every file of Batch the extension "." + NewExtension, in one shell file operation.
void ChangeExtensions(const vcl::TStringList& Batch, const std::string& NewExtension);
// Removes the entries that name existing folders, keeping the order of the others.
void RemoveFolders(vcl::TStringList& Batch);

// The first numbered name from Counter on that is free in the file's folder: no file there bears
// its base name with any extension, or the name belongs to a file of Batch. Counter becomes the
// number used. "" (and Counter 2147483647) when no number is left.
std::string FindFreeName(std::string_view FileName, const std::string& GenericName, int& Counter,
                         int Digits, const std::string& Divider, const vcl::TStringList& Batch);
// Folder and base name of Template, Divider, Number with zeros in front up to Digits, extension.
std::string BuildNumberedName(std::string_view Template, int Number, int Digits,
                              const std::string& Divider);

std::string ReadGenericName();
std::string ReadDivider();
int ReadDigits();

// The base name of FileName without its trailing characters that are not letters.
std::string NameForNextTime(std::string_view FileName);
// The text strictly between the last "." and the last ")": "Text Document (*.txt)" gives "txt".
std::string ExtensionFromTypeText(const std::string& Text);

namespace procs {

// One file's move; the names are views of lists that outlive the batch's moves.
struct Move {
  std::string_view source, target;
  bool operator==(const Move&) const = default;
};

struct OrderedMoves {
  std::vector<Move> moves;
  // The files sent to a temporary name, each as {its name, the temporary}.
  std::vector<Move> parked;
  // The temporary names that moves and parked point into.
  std::deque<std::string> temporaries;
};

// Orders the moves of a batch so that no file of the batch is ever offered for replacement: a move
// whose target is the present name of another file of the batch runs after that file's move, and
// a cycle goes through a temporary name in the same folder. Pairs with equal names stay as they are.
OrderedMoves OrderMoves(std::vector<Move> moves);

// Keeps the first move to each target; the others would offer a file of the batch for
// replacement, so they are reported and left out.
std::vector<Move> DropSharedTargets(std::vector<Move> moves);

}  // namespace procs
