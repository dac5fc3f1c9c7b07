#pragma once

// The GPU layer: WebGPU's object model over one Vulkan 1.3 device.
//
// - Handles (Device, Queue, Buffer, Texture, ...) are shared references; an object is
//   released once its last handle is gone and no submitted work still uses it.
// - Clip space and winding are WebGPU's: y up in clip space, z from 0 to 1, texture and
//   framebuffer rows top to bottom, counter-clockwise front faces as WebGPU counts them.
// - New buffers and textures read as zero; Queue::write_buffer and write_texture land before
//   the next submission; the layer places every barrier and layout change.
// - Mapping completes through callbacks fired by Device::poll; PollType::wait_for and
//   wait_all bound the headless waits.
// - Shaders are GLSL 450 with several entry points per text (see shader.hpp).
// - Several threads may share one device: its queue work is serialised by one lock.

#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/gpu/encoder.hpp"
#include "qm_render/gpu/pipeline.hpp"
#include "qm_render/gpu/pipeline_cache.hpp"
#include "qm_render/gpu/query.hpp"
#include "qm_render/gpu/shader.hpp"
#include "qm_render/gpu/surface.hpp"
#include "qm_render/gpu/texture.hpp"
#include "qm_render/gpu/types.hpp"
