#pragma once
// The demo's small web: the partner site, an advert page and the business
// pages, each an HTML page with a picture and links. The pages and their
// style sheet are files of a folder (demoportal/web); the pictures its
// "pictures.txt" names are drawn cards. Served on the demo's own server.
#include <string>

#include "testing/FakePortal.h"

namespace zvtest {

// The web folder beside a demo data folder.
std::string demoWebFolder(const std::string& dataDir);
// Serves every file of the folder at "/<its path>" (a folder's index.html
// also at "/<folder>/") and the listed pictures; the number of paths served.
size_t serveDemoWebPages(FakePortal& server, const std::string& folder);

}  // namespace zvtest
