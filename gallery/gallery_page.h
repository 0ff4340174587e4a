#ifndef KESTRAVO_GALLERY_GALLERY_PAGE_H_
#define KESTRAVO_GALLERY_GALLERY_PAGE_H_

#include <string>
#include <vector>

#include "gallery/screen_picture.h"
#include "gallery/year_gallery.h"

/// The gallery's index.html: the year as a calendar with the lists' legend, then each
/// list with its screens in order as pictures (`pictures[i]` is the drawing of
/// `gallery.screens[i]`; the bytes are not needed), their names and credits, and the
/// next screens marked. A static page in HTML5, with no script, that fits a phone's
/// screen; every name from the board is shown as text, translated from code page 437.
std::string GalleryPage(const YearGallery& gallery, const std::vector<Picture>& pictures);

#endif  // KESTRAVO_GALLERY_GALLERY_PAGE_H_
