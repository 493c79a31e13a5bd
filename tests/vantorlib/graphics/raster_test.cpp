/*
 * Checks how rasters are made, looked up, blanked, copied and freed, and how the framebuffer
 * wrapped around a raster grows and is cleared. The code under test reaches the current
 * framebuffer through the pointer fb, so tests that need one point fb at a local object and put
 * the previous pointer back before that object goes out of scope. Many cases fill planes and
 * fields by hand to reach mixed states. Planes from the heap are released by free_raster, while
 * stack arrays and texture memory have to be marked as borrowed or left out of it.
 */
#include <gtest/gtest.h>
#include "vantorlib/graphics/framebuffer.h"
#include "vantorlib/graphics/raster.h"
#include "vantorlib/gui/zoom.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

TEST(Raster, MakeAdoptsOrAllocatesByMode)
{
	// The raster adopts this stack array, so r is never passed to free_raster before being
	// reassigned. With a zero allocation size the count falls back to 3 x 2 = 6 elements, and 6 x
	// 8 bytes gives the 48 below.
	lrgb_t own[6] = {};
	raster_t r = make_raster(own, xyi(3, 2), xyi(0, 0), RASTER_MODE_LRGB);
	EXPECT_EQ(r.lrgb, own);
	EXPECT_EQ(r.as, 6u);
	EXPECT_EQ(r.table_index, -1);
	EXPECT_EQ(get_raster_mode(r), RASTER_MODE_LRGB);
	EXPECT_EQ(get_raster_buffer_size(r), 48u);

	// The larger allocation size decides the element count, 10 x 10 = 100 rather than 6, and all
	// 100 must be zeroed.
	r = make_raster(NULL, xyi(3, 2), xyi(10, 10), RASTER_MODE_FRGB);
	ASSERT_NE(r.frgb, nullptr);
	EXPECT_EQ(r.as, 100u);
	for (int i = 0; i < 100; i++) EXPECT_EQ(r.frgb[i].a, 0.f);
	free_raster(&r);
	EXPECT_EQ(r.table_index, 0);
	EXPECT_EQ(r.frgb, nullptr);

	r = make_raster(NULL, xyi(4, 4), xyi(0, 0), 3); // no such mode
	EXPECT_EQ(get_raster_buffer(r), nullptr);
	EXPECT_EQ(r.as, 16u);
	EXPECT_EQ(get_raster_mode(r), -1);

	r = make_raster(NULL, xyi(5, 1), xyi(0, 0), RASTER_MODE_BUF);
	ASSERT_NE(r.buf, nullptr);
	EXPECT_EQ(get_raster_buffer_size(r), 0u); // until the caller sets buf_size
	free_raster(&r);

	// Element size in bytes for each mode flag; a value that is not exactly one known flag, such
	// as 0 or the combination 3, gives 0.
	const struct
	{
		int mode;
		size_t size;
	} sizes[] = {{1, 4}, {2, 8}, {4, 16}, {8, 4}, {16, 1}, {0, 0}, {3, 0}, {32, 0}, {-1, 0}};
	for (auto &c : sizes) EXPECT_EQ(get_raster_mode_elem_size(c.mode), c.size) << c.mode;
}

TEST(Raster, RefusesSizesThatWouldOverflowOrUnderAllocate)
{
	// Each case gives the raster size, then the allocation size. 70000 x 70000 is 4900000000,
	// which wraps to 605032704 in 32 bits: a believable count that is far too small. The last case
	// has a harmless raster size and only its allocation size is excessive.
	struct
	{
		xyi_t dim, as;
	} bad[] = {
	    {{65536, 65536}, {0, 0}}, // 2^32 pixels: a 32-bit product would be 0
	    {{70000, 70000}, {0, 0}},   {{-4, 4}, {0, 0}}, {{-4, -4}, {0, 0}}, // a positive product of negative sides
	    {{4, 4}, {100000, 100000}},
	};
	for (auto &c : bad)
	{
		raster_t r = make_raster(NULL, c.dim, c.as, RASTER_MODE_SRGB);
		EXPECT_EQ(r.srgb, nullptr) << c.dim.x << " x " << c.dim.y;
		EXPECT_EQ(r.dim.x, 0);
		EXPECT_EQ(r.dim.y, 0);
		EXPECT_EQ(get_raster_buffer_size(r), 0u);
	}

	// an allocation size below the raster's own size never under-allocates
	raster_t r = make_raster(NULL, xyi(8, 8), xyi(2, 2), RASTER_MODE_LRGB);
	ASSERT_NE(r.lrgb, nullptr);
	EXPECT_EQ(r.as, 64u);
	// Writes all 64 elements; had the 2 x 2 allocation size been used, this would run past the 4
	// allocated.
	memset(r.lrgb, 0xFF, 64 * sizeof(lrgb_t));
	free_raster(&r);
}

TEST(Raster, PlaneOrderAndLookups)
{
	raster_t r = make_raster(NULL, xyi(2, 2), xyi(0, 0), RASTER_MODE_LRGB);
	// With two planes present the lookup without a mode picks srgb ahead of lrgb, so the reported
	// size becomes 4 x 4 = 16 bytes.
	r.srgb = (srgb_t *)calloc(4, sizeof(srgb_t));
	EXPECT_EQ(get_raster_mode(r), RASTER_MODE_SRGB);
	EXPECT_EQ(get_raster_buffer_size(r), 16u);
	EXPECT_EQ(get_raster_buffer(r), (void *)r.srgb);
	EXPECT_EQ(get_raster_buffer_ptr(&r), (void **)&r.srgb);
	EXPECT_EQ(get_raster_buffer_for_mode(RASTER_MODE_LRGB | RASTER_MODE_FRGB, r), (void *)r.lrgb);
	EXPECT_EQ(get_raster_buffer_for_mode(RASTER_MODE_FRGB, r), nullptr);
	// 5 combines two flags and names no single plane, so there is no slot to return. The next line
	// gets the slot's address even though that plane is null.
	EXPECT_EQ(get_raster_buffer_for_mode_ptr(&r, 5), nullptr);
	EXPECT_EQ(get_raster_buffer_for_mode_ptr(&r, RASTER_MODE_SQRGB), (void **)&r.sqrgb);
	free_raster(&r);
	EXPECT_EQ(get_raster_buffer(r), nullptr);
}

TEST(Raster, BlankSetsOpaqueAlphaPerPlane)
{
	raster_t r = make_raster(NULL, xyi(3, 1), xyi(0, 0), RASTER_MODE_LRGB);
	r.frgb = (frgb_t *)malloc(3 * sizeof(frgb_t));
	r.srgb = (srgb_t *)malloc(3 * sizeof(srgb_t));
	r.sqrgb = (sqrgb_t *)malloc(3 * sizeof(sqrgb_t));
	// Non-zero filler in the malloc'd planes, so a plane that blanking skipped would show up.
	memset(r.frgb, 0x7F, 3 * sizeof(frgb_t));
	memset(r.srgb, 0x7F, 3 * sizeof(srgb_t));
	memset(r.sqrgb, 0x7F, 3 * sizeof(sqrgb_t));
	r.lrgb[1].r = 1234;
	blank_raster(r, 1);
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(r.lrgb[i].r, 0);
		EXPECT_EQ(r.lrgb[i].a, 32768);
		EXPECT_EQ(r.frgb[i].g, 0.f);
		EXPECT_EQ(r.frgb[i].a, 1.f);
		EXPECT_EQ(r.srgb[i].b, 0);
		EXPECT_EQ(r.srgb[i].a, 255);
		EXPECT_EQ(r.sqrgb[i], 0u);
	}
	// The second argument chooses the alpha: 1 gave full opacity in each plane's own scale (32768,
	// 1.0, 255), 0 gives transparent black.
	blank_raster(r, 0);
	EXPECT_EQ(r.lrgb[2].a, 0);
	free_raster(&r);
}

TEST(Raster, CopyOwnsCompactPlanesOutsideTheDataTable)
{
	// a screen-like raster: allocated for a larger size, registered in the data table
	raster_t r = make_raster(NULL, xyi(3, 2), xyi(40, 30), RASTER_MODE_LRGB);
	r.table_index = 7;
	for (int i = 0; i < 6; i++) r.lrgb[i] = {(uint16_t)i, 1, 2, 3};
	r.buf = malloc(5);
	memcpy(r.buf, "abcde", 5);
	r.buf_size = 5;
	// Stack memory standing in for a locked texture. The borrowed bit set below is what keeps
	// free_raster from calling free on it.
	srgb_t texture[6] = {{9, 9, 9, 9}};
	r.srgb = texture;
	r.borrowed = RASTER_MODE_SRGB;

	raster_t c = copy_raster(r);
	EXPECT_EQ(c.as, 6u); // what the copy was allocated for, not the source's 1200
	EXPECT_EQ(c.table_index, -1);
	EXPECT_EQ(c.borrowed, 0);
	EXPECT_EQ(c.dim.x, 3);
	ASSERT_NE(c.lrgb, nullptr);
	EXPECT_NE(c.lrgb, r.lrgb);
	EXPECT_EQ(memcmp(c.lrgb, r.lrgb, 6 * sizeof(lrgb_t)), 0);
	ASSERT_NE(c.srgb, nullptr);
	EXPECT_NE(c.srgb, texture);
	EXPECT_EQ(c.srgb[0].r, 9);
	EXPECT_EQ(c.buf_size, 5u);
	EXPECT_EQ(memcmp(c.buf, "abcde", 5), 0);
	EXPECT_EQ(c.frgb, nullptr);
	EXPECT_EQ(c.sqrgb, nullptr);

	// growing the copy as a framebuffer trusts c.as: the planes must really hold that many elements
	framebuffer_t f = {};
	// The planes now belong to f.r. Growing may move them, so c's pointers must not be used or
	// freed after this.
	f.r = c;
	framebuffer_t *prev = fb;
	fb = &f;
	enlarge_framebuffer(xyi(40, 30));
	fb = prev;
	ASSERT_GE(f.r.as, 1200u);
	// Index 1199 is the last of 40 x 30 = 1200 elements, in both planes, since the copy owns its
	// srgb plane and that one has to grow too.
	f.r.lrgb[1199].r = 1;
	f.r.srgb[1199].r = 1;

	free_raster(&f.r);
	free_raster(&r); // frees lrgb and buf, leaves the borrowed texture
	EXPECT_EQ(texture[0].r, 9);
}

TEST(Raster, FreeingRemovesPlanesFromTheDataTable)
{
	framebuffer_t f = {};
	framebuffer_t *prev = fb;
	fb = &f;
	raster_t r = make_raster(NULL, xyi(2, 2), xyi(0, 0), RASTER_MODE_SRGB);
	// Only the address matters: a host pointer that differs from the raster's plane.
	int other;
	cl_data_table_elem_t table[3] = {{0, 16, 0, &other}, {16, 32, 0, r.srgb}, {32, 48, 0, &other}};
	f.data_table = table;
	f.data_table_count = 3;
	f.data_table_as = 3;

	// Unreferencing drops the table entry but keeps the plane allocated. The third entry moves
	// down to index 1, hence start 32 there, and the search flag is raised.
	cl_unref_raster(&r);
	EXPECT_EQ(f.data_table_count, 2);
	EXPECT_EQ(table[1].start, 32u);
	EXPECT_EQ(f.data_search_needed, 1);
	EXPECT_NE(r.srgb, nullptr);

	cl_data_table_remove_entry_by_host_ptr(&other); // the first of two entries only
	EXPECT_EQ(f.data_table_count, 1);
	EXPECT_EQ(table[0].start, 32u);
	cl_data_table_remove_entry_by_host_ptr(NULL);
	EXPECT_EQ(f.data_table_count, 1);
	free_raster(&r);
	fb = prev;
}

// Installs a 4 x 3 framebuffer with room for 10 x 10 pixels. TearDown frees whatever planes a test
// leaves in f.r, so memory that free_raster must not touch has to be marked borrowed or detached
// first.
class Framebuffer : public ::testing::Test
{
      protected:
	framebuffer_t f{};
	framebuffer_t *prev = nullptr;
	void SetUp() override
	{
		prev = fb;
		f = init_framebuffer(xyi(4, 3), xyi(10, 10), RASTER_MODE_LRGB);
		fb = &f;
	}
	void TearDown() override
	{
		free_raster(&f.r);
		fb = prev;
	}
};

TEST_F(Framebuffer, InitSetsSizes)
{
	EXPECT_EQ(f.w, 4);
	EXPECT_EQ(f.h, 3);
	EXPECT_EQ(f.maxdim.x, 10);
	EXPECT_EQ(f.r.as, 100u);
	framebuffer_t g = init_framebuffer(xyi(5, 6), xyi(0, 0), RASTER_MODE_FRGB);
	EXPECT_EQ(g.maxdim.x, 5);
	EXPECT_EQ(g.maxdim.y, 6);
	EXPECT_EQ(g.r.as, 30u);
	EXPECT_NE(g.r.frgb, nullptr);
	free_raster(&g.r);
}

TEST_F(Framebuffer, EnlargeGrowsEveryOwnedPlane)
{
	lrgb_t *before = f.r.lrgb;
	EXPECT_EQ(enlarge_framebuffer(xyi(10, 10)), &f);
	EXPECT_EQ(f.r.lrgb, before); // fits: only the sizes change
	EXPECT_EQ(f.r.as, 100u);
	EXPECT_EQ(f.w, 10);
	EXPECT_EQ(f.r.dim.y, 10);

	// A second plane must be allocated with r.as elements, 100 here, because growing treats that
	// count as valid for each owned plane.
	f.r.frgb = (frgb_t *)calloc(100, sizeof(frgb_t));
	f.r.lrgb[99].r = 77;
	enlarge_framebuffer(xyi(20, 10));
	EXPECT_EQ(f.r.as, 240u); // 1.2 x 200
	EXPECT_EQ(f.r.lrgb[99].r, 77);
	// both planes hold the new count, the new part zero-filled
	for (size_t i = 100; i < 240; i++)
	{
		ASSERT_EQ(f.r.lrgb[i].r, 0);
		ASSERT_EQ(f.r.frgb[i].r, 0.f);
	}
	f.r.frgb[239].a = 1.f;
	EXPECT_EQ(f.h, 10);

	// refused sizes change nothing
	enlarge_framebuffer(xyi(70000, 70000));
	enlarge_framebuffer(xyi(-1, 5));
	EXPECT_EQ(f.w, 20);
	EXPECT_EQ(f.r.as, 240u);
}

TEST_F(Framebuffer, EnlargeLeavesTextureMemoryAlone)
{
	// the presentation points the srgb plane at texture memory while the texture is locked
	srgb_t *texture = (srgb_t *)malloc(12 * sizeof(srgb_t));
	// Twelve elements, far fewer than the 900 and 1600 asked for below, so the plane must be left
	// out of the growth.
	f.r.srgb = texture;
	f.texture = (SDL_Texture *)texture; // any non-null handle
	enlarge_framebuffer(xyi(30, 30));
	EXPECT_EQ(f.r.srgb, texture);
	EXPECT_GE(f.r.as, 900u);
	f.r.lrgb[899].g = 5; // the drawing plane did grow

	// Second way to protect the plane: no texture handle, only the borrowed bit.
	f.texture = NULL;
	f.r.borrowed = RASTER_MODE_SRGB;
	enlarge_framebuffer(xyi(40, 40));
	EXPECT_EQ(f.r.srgb, texture);
	f.r.lrgb[1599].g = 5;
	// Releases the drawing plane and leaves the borrowed texture, which the test then frees
	// itself. TearDown's later call finds nothing left to free.
	free_raster(&f.r);
	free(texture);
}

TEST_F(Framebuffer, EnlargeMakesAMissingDrawingPlaneAndSkipsQueueModes)
{
	free(f.r.lrgb);
	f.r.lrgb = NULL;
	// use_frgb selects which plane is the drawing plane. 5 x 5 fits the 100 elements already
	// counted, yet the missing plane still has to be made, at the full count.
	f.r.use_frgb = 1;
	f.r.frgb = NULL;
	enlarge_framebuffer(xyi(5, 5));
	ASSERT_NE(f.r.frgb, nullptr);
	EXPECT_EQ(f.r.lrgb, nullptr);
	f.r.frgb[f.r.as - 1].r = 1.f;

	// In this mode the dimensions change but the allocation does not.
	f.use_drawq = 2;
	uint64_t as = f.r.as;
	enlarge_framebuffer(xyi(50, 50));
	EXPECT_EQ(f.r.as, as);
	EXPECT_EQ(f.w, 50);
}

TEST_F(Framebuffer, ScreenBlankClearsTheDrawingPlane)
{
	for (int i = 0; i < 12; i++) f.r.lrgb[i] = {1, 2, 3, 4};
	f.r.lrgb[12] = {9, 9, 9, 9}; // beyond w x h
	screen_blank();
	EXPECT_EQ(f.r.lrgb[11].a, 0);
	EXPECT_EQ(f.r.lrgb[12].a, 9);

	// Once use_frgb is set, only the float plane is cleared and the lrgb value 5 survives.
	f.r.frgb = (frgb_t *)calloc(100, sizeof(frgb_t));
	f.r.frgb[0].r = 0.5f;
	f.r.lrgb[0].r = 5;
	f.r.use_frgb = 1;
	screen_blank();
	EXPECT_EQ(f.r.frgb[0].r, 0.f);
	EXPECT_EQ(f.r.lrgb[0].r, 5);
}

TEST(FramebufferGlobal, ThreadsDrawIntoTheGlobalOneUntilTheyInstallTheirOwn)
{
	EXPECT_EQ(fb, &fbs);
	framebuffer_t *seen = nullptr, *own = nullptr;
	double zoomscale = 0, thickness = 0;
	// The thread notes what it sees while its own framebuffer is installed, and the values are
	// compared after join. Afterwards own serves only as an address, since the object has been
	// freed.
	std::thread t(
	    [&]
	    {
		    seen = fb;
		    init_tls_fb(xyi(8, 4));
		    own = fb;
		    EXPECT_EQ(fb->r.use_frgb, 1);
		    EXPECT_EQ(fb->use_drawq, 0);
		    EXPECT_EQ(fb->w, 8);
		    EXPECT_NE(fb->r.frgb, nullptr);
		    zoomscale = zc.zoomscale;
		    thickness = zc.thickness;
		    free_tls_fb();
		    EXPECT_EQ(fb, &fbs);
	    });
	t.join();
	EXPECT_EQ(seen, &fbs);
	EXPECT_NE(own, &fbs);
	EXPECT_EQ(zoomscale, 1.);
	EXPECT_EQ(thickness, 0.8);
	EXPECT_EQ(fb, &fbs);
}

TEST(FramebufferGlobal, IntensityScalingAndThicknessLimit)
{
	// The curve starts at 0, is about 0.81 at the limit and stays at 1 from twice the limit, here
	// 6 for a limit of 3. The last check estimates the slope at zero with a step of 1e-6.
	EXPECT_EQ(intensity_scaling(0., 3.), 0.);
	EXPECT_NEAR(intensity_scaling(3., 3.), 0.809017, 1e-6);
	EXPECT_EQ(intensity_scaling(6., 3.), 1.);
	EXPECT_EQ(intensity_scaling(100., 3.), 1.);
	EXPECT_NEAR((intensity_scaling(1e-6, 1.) - intensity_scaling(0., 1.)) / 1e-6, 0.947214, 1e-5);

	double t = 0.5, b = 1.;
	// A thickness of 0.5 under a limit of 2 is raised to 2 and the brightness is scaled by 0.5 / 2
	// = 0.25. Repeating the call, or using a lower limit, changes nothing because the thickness is
	// already at or above it.
	thickness_limit(&t, &b, 2.);
	EXPECT_EQ(t, 2.);
	EXPECT_EQ(b, 0.25);
	thickness_limit(&t, &b, 2.);
	thickness_limit(&t, &b, 1.);
	EXPECT_EQ(t, 2.);
	EXPECT_EQ(b, 0.25);
}

TEST(Raster, NoopRasterIsEmpty)
{
	testing::internal::CaptureStderr();
	raster_t r = noop_raster("load_image");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "Warning: noop_raster() being used instead of load_image\n");
	EXPECT_EQ(r.table_index, -1);
	EXPECT_EQ(get_raster_buffer(r), nullptr);
	EXPECT_EQ(r.dim.x, 0);
}
