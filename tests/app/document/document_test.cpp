#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/engine/layered_image.h"
#include "vantorlib/core/memory.h"

static float **image(int h, int w) { return (float **)calloc_2d_contig((size_t)h, (size_t)w, sizeof(float)); }

// All eight mutexes exist and are recursive: a second trylock by the holder succeeds.
TEST(Document, InitMakesTheMutexesAndTheLayerArray)
{
	layered_image_t doc;
	memset((void *)&doc, 0xA5, sizeof doc); // whatever was there before
	ASSERT_EQ(layered_image_init(&doc), 0);
	EXPECT_EQ(doc.image, nullptr);
	EXPECT_EQ(doc.count, 0);
	EXPECT_EQ(doc.redraw_state.load(), 0);
	EXPECT_EQ(doc.dirty, nullptr);
	ASSERT_NE(doc.layers, nullptr);
	EXPECT_EQ(doc.layers[DOC_MAX_LAYERS - 1].data, nullptr);
	EXPECT_EQ(doc.layers[DOC_MAX_LAYERS - 1].name, nullptr);

	vn_mutex_t *m[] = {&doc.layers_mutex,  &doc.transposed_mutex, &doc.playback_mutex,  &doc.screen_mutex,
	                   &doc.display_mutex, &doc.progress_mutex,   &doc.noise_rms_mutex, &doc.noise_loop_mutex};
	for (vn_mutex_t *mx : m)
	{
		EXPECT_EQ(vn_mutex_trylock(mx), 1);
		EXPECT_EQ(vn_mutex_trylock(mx), 1);
		vn_mutex_unlock(mx);
		vn_mutex_unlock(mx);
	}
	layered_image_free(&doc);
}

// Every buffer the record owns goes (the leak checker sees any left), and the record is zero again.
TEST(Document, FreeReleasesWhatTheDocumentOwns)
{
	layered_image_t doc;
	ASSERT_EQ(layered_image_init(&doc), 0);
	const int w = 5, h = 3;
	doc.width = w;
	doc.height = h;
	doc.image = image(h, w);
	doc.group_buf = image(h, w);
	doc.transposed = image(w, h);
	doc.undo = image(h, w);
	doc.orig_image = image(h, w);
	doc.colour = (uint8_t *)calloc((size_t)w * h, 4);
	doc.display = (uint8_t *)calloc(16, 4);
	doc.layers[0].data = image(h, w);
	doc.layers[0].orig = image(2, 2);
	doc.layers[0].name = strdup("Layer 1");
	doc.layers[1].name = strdup("separator"); // no pixels
	doc.layers[DOC_MAX_LAYERS - 1].data = image(h, w);
	doc.count = 2;

	layered_image_free(&doc);
	EXPECT_EQ(doc.layers, nullptr);
	EXPECT_EQ(doc.image, nullptr);
	EXPECT_EQ(doc.transposed, nullptr);
	EXPECT_EQ(doc.width, 0);
	EXPECT_EQ(doc.count, 0);
	layered_image_free(&doc); // a freed record is left alone
}
