/*
 * Routes an index into art::IMAGES to the function that draws its picture at its scale.
 */
#include "art_gen.hpp"

#include <string>

#include "common/error.hpp"

namespace art_gen {

namespace art = quorlander::art;

core::Pixmap draw_image(std::size_t image, const core::Pixmap* faceplate_at_scale) {
    const art::Source at = art::IMAGES.at(image).source;
    if (at.picture == art::FACEPLATE) return faceplate(at.scale);
    // Picture numbers are ordered: page layers lie below FADER_TRACK, skin frames from it on.
    if (at.picture < art::FADER_TRACK) {
        if (!faceplate_at_scale) throw common::Broken("a page layer is drawn over the faceplate");
        return page_layer(at.picture, at.scale, *faceplate_at_scale);
    }
    return skin_frame(at.picture, at.scale);
}

}  // namespace art_gen
