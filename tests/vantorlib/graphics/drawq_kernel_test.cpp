// The draw-queue kernel on the OpenCL test device: the buffer kernel's pixels against the direct back-ends, the
// kernel-only entries, and the generated program source being current.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "drawq_scenes.h"
#include "drawq_test_helpers.h"
#include "opencl_test_helpers.h"
#include "support/test_env.h"
#include "vantorlib/graphics/compressed_texture.h"
#include "vantorlib/graphics/draw_circle.h"
#include "vantorlib/graphics/draw_polygon.h"
#include "vantorlib/graphics/drawq_shapes.h"
#include "vantorlib/graphics/drawq_kernel.h"
#include "vantorlib/graphics/screen_convert.h"
#include "vantorlib/math/random.h"

TEST(DrawqKernelSource, IsCurrent)
{
	// system returns 0 only if the command ran and succeeded, so a missing interpreter fails the
	// test too. The quotes keep a source path with spaces in one piece.
	std::string cmd = "/usr/bin/python3 '" + vn_test_source_dir() + "/tools/gen_drawq_kernel.py' --check";
	EXPECT_EQ(system(cmd.c_str()), 0) << "run tools/gen_drawq_kernel.py";
}

// Draws a scene twice, once into a linear plane in memory and once through the queue and the
// OpenCL kernel, and compares the resulting bytes. The global fb decides which of the two frames a
// drawing call reaches, so each render function sets it before it draws. The OpenCL device,
// context and command queue belong to the base fixture, so its SetUp runs first and its TearDown
// last.
class DrawqKernel : public OpenCLTest
{
      protected:
	framebuffer_t direct, queue, *prev = NULL;
	raster_t img;

	void SetUp() override
	{
		OpenCLTest::SetUp();
		prev = fb;
		direct = init_framebuffer(xyi(W, H), xyi(0, 0), RASTER_MODE_LRGB);
		// render_direct converts the linear plane into this one, which the comparison then reads.
		direct.r.srgb = (srgb_t *)calloc((size_t)W * H, sizeof(srgb_t));
		// This frame is filled in by hand; zeroing it first lets TearDown tell by NULL which
		// OpenCL objects were ever created.
		memset(&queue, 0, sizeof queue);
		queue.w = W, queue.h = H, queue.maxdim = xyi(W, H);
		queue.use_drawq = 1;
		queue.clctx.device = c.device;
		queue.clctx.context = c.context;
		queue.clctx.command_queue = c.command_queue;
		// drawq_alloc takes no frame argument, so the queue frame has to be current before the
		// call.
		fb = &queue;
		drawq_alloc();
		img = make_raster(NULL, xyi(7, 5), xyi(0, 0), RASTER_MODE_LRGB);
		for (int i = 0; i < 35; i++)
			img.lrgb[i] = {(uint16_t)(i * 300), (uint16_t)(9000 - i * 200), 4000, 32768};
	}
	void TearDown() override
	{
		// Waits for all queued commands, so nothing still running uses the objects released below.
		vn_ocl.clFinish(c.command_queue);
		if (queue.clctx.kernel_event) vn_ocl.clReleaseEvent(queue.clctx.kernel_event);
		if (queue.clctx.kernel) vn_ocl.clReleaseKernel(queue.clctx.kernel);
		if (queue.clctx.program) vn_ocl.clReleaseProgram(queue.clctx.program);
		if (queue.cl_srgb) vn_ocl.clReleaseMemObject(queue.cl_srgb);
		if (queue.data_cl) vn_ocl.clReleaseMemObject(queue.data_cl);
		// Clears the released handles before the frame itself is freed, so no stale handle is left
		// in it.
		queue.data_cl = queue.cl_srgb = NULL;
		fb = &queue;
		free_raster(&img);
		drawq_test_frame_free(&queue);
		free_raster(&direct.r);
		fb = prev;
		OpenCLTest::TearDown();
	}

	void render_direct(void (*draw)(raster_t *, int), int kind)
	{
		fb = &direct;
		// The plane is kept from one scene to the next, and additive drawing would pile up on the
		// previous scene.
		memset(direct.r.lrgb, 0, (size_t)W * H * sizeof(lrgb_t));
		draw(&img, kind);
		convert_linear_rgb_to_srgb(0);
	}
	// the buffer kernel's pixels: bytes blue, green, red, then one not written
	std::vector<uint8_t> render_queue(void (*draw)(raster_t *, int), int kind)
	{
		// Drawing on this frame only fills the queue; the pixels are made when drawq_run starts
		// the kernel.
		fb = &queue;
		draw(&img, kind);
		rand_xsm32_state = 77; // the dither on a fixed seed
		drawq_run();
		std::vector<uint8_t> out((size_t)W * H * 4);
		// ASSERT macros need a function returning void, so the check is an EXPECT followed by an
		// if. Without a buffer the result stays all zero.
		EXPECT_NE(queue.cl_srgb, nullptr);
		if (queue.cl_srgb)
		{
			// CL_TRUE makes the read blocking, so the vector is complete when the call returns.
			EXPECT_EQ(vn_ocl.clEnqueueReadBuffer(c.command_queue, queue.cl_srgb, CL_TRUE, 0, out.size(),
			                                     out.data(), 0, NULL, NULL),
			          CL_SUCCESS);
		}
		return out;
	}
	// the largest difference of r, g, b from the direct back-end's pixels
	int worst_against_direct(const std::vector<uint8_t> &q, int *lit)
	{
		int worst = 0;
		*lit = 0;
		for (int i = 0; i < W * H; i++)
		{
			// Bytes are compared by position, which relies on srgb_t having the same blue, green,
			// red order as the kernel's output.
			const uint8_t *a = (const uint8_t *)&direct.r.srgb[i];
			for (int ch = 0; ch < 3; ch++) worst = std::max(worst, abs(a[ch] - q[(size_t)i * 4 + ch]));
			*lit += a[0] + a[1] + a[2] > 0;
		}
		return worst;
	}
};

// Puts the arguments in the order that the render functions' callback type expects.
static void shared_scene(raster_t *img, int kind) { scene(kind, img); }

TEST_F(DrawqKernel, SharedScenesAgreeWithTheDirectBackEnds)
{
	for (int kind = 0; kind < 6; kind++)
	{
		render_direct(shared_scene, kind);
		std::vector<uint8_t> q = render_queue(shared_scene, kind);
		int lit;
		// The limit of 2 levels out of 255 leaves room for dither and rounding.
		EXPECT_LE(worst_against_direct(q, &lit), 2) << "scene " << kind;
		// Two black frames would agree perfectly, so the scene must also have lit a fair number of
		// pixels.
		EXPECT_GT(lit, 100) << "scene " << kind;
	}
}

// Shapes only the kernel renders, against their direct back-ends.
static void kernel_scene(raster_t *, int kind)
{
	const lrgb_t c = {9000, 5000, 2500, 32768};
	switch (kind)
	{
	case 0:
		draw_circle(0, c, blend_add, 40, 30, 18, 1., 1.);
		break;
	case 1:
		draw_circle(2, c, blend_add, 40, 30, 18, 1., 1.);
		break;
	case 2:
	{
		const xy_t tri[3] = {xy(75, 55), xy(40, 5), xy(10, 50)}; // counter-clockwise on the screen
		draw_polygon(tri, 3, c, blend_add, 1., 1.);
		// Bottom, right, top, left is counter-clockwise on the screen as well. The quad overlaps
		// the triangle, where red adds up to 18000, still below the full 32768.
		const xy_t quad[4] = {xy(62, 58), xy(75, 40), xy(60, 30), xy(50, 40)};
		draw_polygon(quad, 4, c, blend_add, 0.7, 1.);
		break;
	}
	}
}

TEST_F(DrawqKernel, CirclesAndPolygonsAgreeWithTheDirectBackEnds)
{
	for (int kind = 0; kind < 3; kind++)
	{
		render_direct(kernel_scene, kind);
		std::vector<uint8_t> q = render_queue(kernel_scene, kind);
		int lit;
		EXPECT_LE(worst_against_direct(q, &lit), 2) << "scene " << kind;
		EXPECT_GT(lit, 100) << "scene " << kind;
	}
}

// Rotated flat-top blits: the queue's against direct drawing's, magnified, at scale 1 and reduced.
static void rotated_scene(raster_t *img, int kind)
{
	const struct
	{
		double scale, angle, px, py, cx, cy;
	} cases[] = {{3., 0.4, 20, 15, 40, 30},
	             {1., -1.2, 30, 20, 35, 25},
	             {0.75, 2.3, 45, 30, 40, 30},
	             {2., M_PI / 2., 25, 10, 40, 30}};
	const auto &c = cases[kind];
	blit_scale_rotated(img, 0, xy(c.scale, c.scale), xy(c.px, c.py), c.angle, c.cx, c.cy);
}

TEST_F(DrawqKernel, RotatedBlitsAgreeWithDirectDrawing)
{
	for (int kind = 0; kind < 4; kind++)
	{
		render_direct(rotated_scene, kind);
		std::vector<uint8_t> q = render_queue(rotated_scene, kind);
		int lit;
		EXPECT_LE(worst_against_direct(q, &lit), 2) << "case " << kind;
		// The limit is low because the image has only 7 x 5 pixels; at scale 0.75 it covers about
		// 5.25 x 3.75, or 20 pixels.
		EXPECT_GT(lit, 15) << "case " << kind;
	}
}

// One pixel's b, g, r after a frame of draw.
static void fill_scene(raster_t *, int kind)
{
	const frgb_t grey = {0.2f, 0.2f, 0.2f, 1.f};
	// The rectangle starts 20 radii outside the top left corner, so its soft edges do not show in
	// the frame.
	draw_rect_full_dq(rect(xy(-20, -20), xy(120, 100)), 1., grey, 1.); // a plain grey screen
	switch (kind)
	{
	case 0: // a solid bracket of black over the left half
		drawq_bracket_open_dq();
		draw_rect_full_dq(rect(xy(-20, -20), xy(40, 100)), 1., {0, 0, 0, 1}, 1.);
		drawq_bracket_close_dq(DQB_SOLID);
		break;
	case 1: // inverted darkening with intensity 1
		// Darkening acts outside the box: (30, 30) keeps its grey and (70, 30) goes black, while
		// intensity 0 in the next case leaves both as they are.
		draw_black_rect_inverted_dq(rect(xy(10, 10), xy(50, 50)), 1., 1.);
		break;
	case 2: // and with intensity 0
		draw_black_rect_inverted_dq(rect(xy(10, 10), xy(50, 50)), 1., 0.);
		break;
	case 3: // gain 2, then a black disc
		// The gain applies to what is already drawn, taking 0.2 to 0.4. The disc comes after it
		// and has to end up black.
		draw_effect_arg_double_dq(DQT_GAIN, 2.);
		draw_black_circle_dq(xy(60, 30), 8, 1, 1);
		break;
	}
}

TEST_F(DrawqKernel, BracketsAndEffects)
{
	// Linear 0.2 is about 0.48 in sRGB, near level 124.
	const int grey = (int)lrintf(fast_lsrgbf(0.2f) * 255.f);
	// The scene is grey, so reading the green byte is enough.
	auto at = [&](const std::vector<uint8_t> &q, int x, int y) { return (int)q[((size_t)y * W + x) * 4 + 1]; };
	std::vector<uint8_t> q = render_queue(fill_scene, 0);
	EXPECT_EQ(at(q, 20, 30), 0);
	q = render_queue(fill_scene, 1);
	EXPECT_NEAR(at(q, 30, 30), grey, 1);
	EXPECT_EQ(at(q, 70, 30), 0);
	q = render_queue(fill_scene, 2);
	EXPECT_NEAR(at(q, 70, 30), grey, 1);
	q = render_queue(fill_scene, 3);
	EXPECT_NEAR(at(q, 20, 30), (int)lrintf(fast_lsrgbf(0.4f) * 255.f), 1);
	EXPECT_EQ(at(q, 60, 30), 0);
}

// render_queue sets the random state itself before each run, so both frames start from the same
// one and must match exactly. The loop leaves out the fourth byte, which the kernel does not
// write.
TEST_F(DrawqKernel, TheDitherIsTheSameForASeed)
{
	rand_xsm32_state = 1234;
	std::vector<uint8_t> a = render_queue(shared_scene, 5);
	rand_xsm32_state = 1234;
	std::vector<uint8_t> b = render_queue(shared_scene, 5);
	for (size_t i = 0; i < a.size(); i += 4)
		for (int ch = 0; ch < 3; ch++) ASSERT_EQ(a[i + ch], b[i + ch]) << i / 4;
}

// Linear value of pixel i of a test image in each format, by the formats' definitions.
static double srgb_to_lin(double s) { return s <= 0.04045 ? s / 12.92 : pow((s + 0.055) / 1.055, 2.4); }
static double lin_to_srgb(double x)
{
	// A byte cannot show less than 0 or more than full, so expected values out of range are cut
	// before the comparison.
	x = x < 0 ? 0 : x > 1 ? 1 : x;
	return x <= 0.0031308 ? 12.92 * x : 1.055 * pow(x, 1 / 2.4) - 0.055;
}
// Inverse of the BT.709 transfer curve. Its two branches meet at 0.08125635, where both give about
// 0.01806.
static double rec709_lin(double x) { return x <= 0.08125635 ? x / 4.5 : pow((x + 0.09929682) / 1.0992968, 1 / 0.45); }

TEST_F(DrawqKernel, BlitFormats)
{
	const int w = 4, h = 2, n = w * h;
	const int formats[] = {0, 1, 2, 3, 10, 11, 12, 15, 31, 32, 33, 41, 42, 43};
	for (int fmt : formats)
	{
		// Sixteen bytes per pixel is the largest layout used here, four floats in format 0;
		// smaller ones leave the rest zero.
		std::vector<uint8_t> buf(n * 16 + 64, 0);
		std::vector<double> expect(n * 3, 0.);
		for (int i = 0; i < n; i++)
		{
			// The channels run in different directions from pixel to pixel, so swapped channels or
			// misplaced pixels show up as wrong colours.
			const double v[3] = {0.1 + 0.08 * i, 0.5 - 0.04 * i, 0.3 + 0.02 * i};
			float *f = (float *)buf.data();
			switch (fmt)
			{
			case 0:
				for (int c = 0; c < 4; c++) f[i * 4 + c] = c < 3 ? (float)v[c] : 1.f;
				for (int c = 0; c < 3; c++) expect[i * 3 + c] = (float)v[c];
				break;
			case 1:
			{
				// Square roots are packed as 10, 12 and 10 bits. Green's full value is 4092, four
				// times 1023, for a finer step. The expected colour squares the stored integers,
				// so the loss from packing is not held against the kernel.
				const uint32_t r = (uint32_t)lrint(sqrt(v[0]) * 1023),
				               g = (uint32_t)lrint(sqrt(v[1]) * 4092),
				               b = (uint32_t)lrint(sqrt(v[2]) * 1023);
				((uint32_t *)buf.data())[i] = r | g << 10 | b << 22;
				expect[i * 3] = r * r / (1023. * 1023.), expect[i * 3 + 1] = g * g / (4092. * 4092.);
				expect[i * 3 + 2] = b * b / (1023. * 1023.);
				break;
			}
			case 2:
				for (int c = 0; c < 3; c++)
				{
					buf[i * 4 + c] = (uint8_t)lrint(lin_to_srgb(v[c]) * 255);
					// Decoded from the stored byte rather than from v, so rounding to 8 bits is
					// already in the expectation.
					expect[i * 3 + c] = srgb_to_lin(buf[i * 4 + c] / 255.);
				}
				break;
			case 3:
				// The fourth value stays 0 and the expected colour makes no allowance for it, so a
				// zero there must not dim the pixel.
				for (int c = 0; c < 4; c++)
				{
					((uint16_t *)buf.data())[i * 4 + c] = c < 3 ? (uint16_t)lrint(v[c] * 32768) : 0;
					if (c < 3) expect[i * 3 + c] = lrint(v[c] * 32768) / 32768.;
				}
				break;
			case 10:
			case 11:
			case 12:
			case 15:
			{
				// Y varies per pixel, one chroma pair for each 2 x 2 block
				const int Y = 90 + 12 * i, U = 120 + 6 * ((i % w) / 2), V = 136 - 5 * ((i % w) / 2);
				// Index of the 2 x 2 block within a chroma plane: pixel 6, in column 2 of row 1,
				// uses entry 1. The buffer holds n luma samples, then n / 4 of U, then n / 4 of V.
				// Pixels of one block write the same chroma value again.
				const int c = (i / w / 2) * (w / 2) + (i % w) / 2;
				// Formats 11 and 12 hold the same samples as format 10, multiplied by 4 or 16 in
				// 16-bit words, so all three share one expected colour.
				const double k = fmt == 11 ? 4. : fmt == 12 ? 16. : 1.;
				if (fmt == 11 || fmt == 12)
				{
					uint16_t *s16 = (uint16_t *)buf.data();
					s16[i] = (uint16_t)(Y * k), s16[n + c] = (uint16_t)(U * k),
					s16[n + n / 4 + c] = (uint16_t)(V * k);
				}
				else
					buf[i] = (uint8_t)Y, buf[n + c] = (uint8_t)U, buf[n + n / 4 + c] = (uint8_t)V;
				double rgb[3];
				if (fmt == 15)
				{
					// Here luma is used as it is, without an offset of 16, and the result goes
					// through the sRGB curve. The first pixel, with Y 90, U 120 and V 136, gives
					// red 102.8, green 86.6 and blue 73.9 out of 255.
					const double u = U - 128., vv = V - 128.;
					rgb[0] = Y + 1.596 * vv, rgb[1] = Y - 0.813 * vv - 0.391 * u,
					rgb[2] = Y + 2.018 * u;
					for (int ch = 0; ch < 3; ch++) expect[i * 3 + ch] = srgb_to_lin(rgb[ch] / 255.);
				}
				else
				{
					// Luma 16 to 235 is stretched to 0 to 1, so Y 90 becomes 0.338, and the result
					// goes through the BT.709 curve.
					const double yp = (Y - 16.) / 219., u = (U - 128.) / 255.,
					             vv = (V - 128.) / 255.;
					rgb[0] = yp + 1.7927 * vv, rgb[1] = yp - 0.2132 * u - 0.5329 * vv,
					rgb[2] = yp + 2.1124 * u;
					for (int ch = 0; ch < 3; ch++) expect[i * 3 + ch] = rec709_lin(rgb[ch]);
				}
				break;
			}
			default:
			{
				// The last digit is the channel count, and formats above 40 store whole planes one
				// after another: green of pixel 3 is f[7] in format 32 but f[11] in format 42.
				// Channels that are not stored are expected to be 0.
				const int ch = fmt % 10, planar = fmt > 40;
				for (int c = 0; c < ch; c++)
				{
					f[planar ? c * n + i : i * ch + c] = (float)v[c];
					expect[i * 3 + c] = (float)v[c];
				}
			}
			}
		}
		raster_t r = make_raster_empty();
		r.dim = xyi(w, h);
		r.buf = buf.data();
		r.buf_size = buf.size();
		r.buf_fmt = fmt;
		// The pixels belong to the vector, so the raster is marked as borrowing them.
		r.borrowed = RASTER_MODE_BUF;
		fb = &queue;
		blit_scale_dq(&r, 3, xy(1, 1), xy(20, 10)); // antialiased nearest at scale 1: each pixel as it is
		rand_xsm32_state = 77;
		drawq_run();
		std::vector<uint8_t> out((size_t)W * H * 4);
		vn_ocl.clEnqueueReadBuffer(c.command_queue, queue.cl_srgb, CL_TRUE, 0, out.size(), out.data(), 0, NULL,
		                           NULL);
		for (int i = 0; i < n; i++)
			for (int ch = 0; ch < 3; ch++)
			{
				// The image's top left pixel lands on (20, 10), and 2 - ch turns red, green, blue
				// into the output's byte order.
				const int got = out[((size_t)(10 + i / w) * W + 20 + i % w) * 4 + 2 - ch];
				EXPECT_NEAR(got, lin_to_srgb(expect[i * 3 + ch]) * 255., 2.)
				    << "format " << fmt << " pixel " << i;
			}
		// nothing is read beyond the last column and row
		EXPECT_EQ(out[((size_t)10 * W + 20 + w) * 4 + 1], 0) << fmt;
		EXPECT_EQ(out[((size_t)(10 + h) * W + 20) * 4 + 1], 0) << fmt;
		// The table finds entries by host address. The vector is freed at the end of this pass and
		// the next one may get the same address, which would then match the old entry.
		cl_data_table_remove_entry_by_host_ptr(r.buf);
	}
}

// A texture in the compressed format is drawn by the kernel as the library's decoder decodes it.
TEST_F(DrawqKernel, CompressedTexturesAgreeWithTheDecoder)
{
	const int w = 24, h = 16;
	raster_t src = make_raster(NULL, xyi(w, h), xyi(0, 0), RASTER_MODE_FRGB);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			src.frgb[y * w + x] = {0.05f + 0.03f * x, 0.6f - 0.02f * y, (x + y) % 5 * 0.1f, 1.f};
	raster_t tex = frgb_to_compressed_texture(NULL, src);
	ASSERT_TRUE(tex.buf);
	// Compression may change the colours, so the decoded texture is the reference and not the
	// source image.
	raster_t ref = compressed_texture_to_frgb(tex);
	ASSERT_TRUE(ref.frgb);
	fb = &queue;
	blit_scale_dq(&tex, 3, xy(1, 1), xy(20, 10)); // nearest at scale 1
	rand_xsm32_state = 77;
	drawq_run();
	std::vector<uint8_t> out((size_t)W * H * 4);
	vn_ocl.clEnqueueReadBuffer(c.command_queue, queue.cl_srgb, CL_TRUE, 0, out.size(), out.data(), 0, NULL, NULL);
	int worst = 0;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const frgb_t p = ref.frgb[y * w + x];
			const float v[3] = {p.r, p.g, p.b};
			for (int ch = 0; ch < 3; ch++)
			{
				const double want = lin_to_srgb(std::min(1.f, std::max(0.f, v[ch]))) * 255.;
				// The cast drops the fraction, so the limit of 2 accepts differences up to just
				// below 3.
				worst = std::max(worst,
				                 (int)fabs(out[((size_t)(10 + y) * W + 20 + x) * 4 + 2 - ch] - want));
			}
		}
	EXPECT_LE(worst, 2);
	EXPECT_EQ(out[((size_t)10 * W + 20 + w) * 4 + 1], 0); // nothing beyond the last column
	// The entry is keyed by this pointer, so it is removed while the buffer still exists.
	cl_data_table_remove_entry_by_host_ptr(tex.buf);
	free_raster(&ref);
	free_raster(&tex);
	free_raster(&src);
}

// A grey screen of 0.2, then one effect or a bracket drawing 0.1 closed with a blend mode.
static int effect_case;
// The callback type has room for one number only, so kind 0 takes its blend mode from effect_case,
// which must be set before the scene is drawn.
static void effect_scene(raster_t *, int kind)
{
	const frgb_t grey = {0.2f, 0.2f, 0.2f, 1.f}, fg = {0.1f, 0.1f, 0.1f, 1.f};
	draw_rect_full_dq(rect(xy(-20, -20), xy(120, 100)), 1., grey, 1.);
	// Only the diagonal is set, so grey 0.2 becomes 0.4, 0.2 and 0.1 in red, green and blue.
	double m[9] = {2, 0, 0, 0, 1, 0, 0, 0, 0.5};
	switch (kind)
	{
	case 0:
		drawq_bracket_open_dq();
		draw_rect_full_dq(rect(xy(-20, -20), xy(120, 100)), 1., fg, 1.);
		drawq_bracket_close_dq(effect_case);
		break;
	case 1:
		draw_effect_arg_double_dq(DQT_GAIN_PARAB, 2.);
		break;
	case 2:
		draw_effect_arg_double_dq(DQT_LUMA_COMPRESS, 0.1);
		break;
	case 3:
		draw_colour_matrix_dq(m);
		break;
	case 4:
		draw_effect_arg_double_dq(DQT_CLIP, 0.15);
		break;
	case 5:
		// 0.2 * -3 is -0.6, which the clamp raises to 0, and the last rectangle then gives 0.2.
		// Without the clamp the gain of -1 would leave 0.6 beneath it.
		draw_effect_arg_double_dq(DQT_GAIN, -3.);
		draw_effect_noarg_dq(DQT_CLAMP);
		draw_effect_arg_double_dq(DQT_GAIN, -1.);
		draw_rect_full_dq(rect(xy(-20, -20), xy(120, 100)), 1., grey, 1.); // 0 after the clamp, then 0.2
		break;
	}
}

// CIE lightness scaled so that white is 1: a cube root with a straight part near black.
static double lightness(double t) { return 1.16 * (t > 216. / 24389. ? cbrt(t) : t * 841. / 108. + 4. / 29.) - 0.16; }
static double lightness_inv(double l)
{
	// 6/29 is the cube root of 216/24389, so the inverse changes branch at the same point.
	const double t = (l + 0.16) / 1.16;
	return t > 6. / 29. ? t * t * t : (t - 4. / 29.) * 108. / 841.;
}

TEST_F(DrawqKernel, EffectsAndBlendModes)
{
	// Adds the lightness of 0.1, goes back to linear and subtracts 0.1, so black stays 0; dividing
	// by the same steps for white keeps white at 1. For 0.2 this is about 0.656 / 2.233 = 0.294.
	const double luma = (lightness_inv(lightness(0.2) + lightness(0.1)) - 0.1) / 0.2 /
	                    (lightness_inv(1. + lightness(0.1)) - 0.1) * 0.2;
	// Screen 0.2 against bracket 0.1: the quotient is 2, which the output shows as full, hence the
	// 1. The parabolic gain's 0.36 equals 1 - 0.8 * 0.8.
	const struct
	{
		int kind, blend;
		double r, g, b;
	} cases[] = {
	    {0, DQB_ADD, 0.3, 0.3, 0.3}, {0, DQB_SUB, 0.1, 0.1, 0.1},   {0, DQB_MUL, 0.02, 0.02, 0.02},
	    {0, DQB_DIV, 1., 1., 1.},    {0, DQB_BLEND, 0.1, 0.1, 0.1}, {0, DQB_SOLID, 0.1, 0.1, 0.1},
	    {1, 0, 0.36, 0.36, 0.36},    {2, 0, luma, luma, luma},      {3, 0, 0.4, 0.2, 0.1},
	    {4, 0, 0.15, 0.15, 0.15},    {5, 0, 0.2, 0.2, 0.2},
	};
	for (auto &c : cases)
	{
		effect_case = c.blend;
		std::vector<uint8_t> q = render_queue(effect_scene, c.kind);
		const double want[3] = {c.r, c.g, c.b};
		for (int ch = 0; ch < 3; ch++)
			EXPECT_NEAR(q[((size_t)30 * W + 40) * 4 + 2 - ch], lin_to_srgb(want[ch]) * 255., 1.5)
			    << "kind " << c.kind << " blend " << c.blend << " channel " << ch;
	}
}
