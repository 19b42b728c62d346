// Thunar's custom actions file (uca.xml): our actions merged into the text the user may have
// edited, everything else kept byte for byte. Internal to shellmenu_install.
#pragma once

#include <string>
#include <vector>

namespace shellmenu::hooks {

struct UcaAction {
  std::string unique_id;  // how we find our action again
  std::string icon, name, command, description;
  // Whether it shows for folders, and so also for the folder shown, when the click hits no item.
  bool folders = true;
};

// The <action> element of a custom action that shows for any selection of files, and for folders
// where it says so.
std::string UcaActionXml(const UcaAction& action, const std::string& nl);

// document with every <action> whose <unique-id> is one of ours removed and, when add is true,
// ours appended at the end of <actions>. The rest of the text is kept as it is. A document that is
// empty or blank counts as having no actions. Throws std::runtime_error, with the line and column,
// when document is not well-formed UTF-8 XML with an <actions> root.
std::string MergeUcaActions(const std::string& document, const std::vector<UcaAction>& ours,
                            bool add);

}  // namespace shellmenu::hooks
