/*
 * Puts rendered images on an SDL window through a Vulkan swapchain. Surface's methods are const
 * but act on a shared SurfaceState, so copies of a Surface see the same configuration and current
 * image. The cycle is create, configure, then get_current_texture, submissions that draw, and
 * present; an outdated status asks for configure again. Semaphores link the steps: an acquisition
 * signals one that work on the image waits for, and present submits a last command list whose
 * signal the display waits for. The state has no lock of its own, so calls on one surface must not
 * overlap.
 */
#include "qm_render/gpu/surface.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>

#include "qm_core/result.hpp"
#include "qm_render/gpu/internal.hpp"

namespace qm::gpu {

namespace internal {

// Either swapchain is null and there is nothing to acquire from, or images, present_done and
// acquired_with run in parallel, indexed by the swapchain's image index. The window is borrowed
// and is not destroyed here; instance is shared so that the VkInstance outlives the surface made
// from it.
struct SurfaceState {
    std::shared_ptr<InstanceState> instance;
    SDL_Window* window = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;

    // Kept after configuring because the swapchain and the semaphores can be destroyed only
    // through the device that made them.
    std::shared_ptr<DeviceCore> core;  // of the last configuration
    std::optional<SurfaceConfiguration> config;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    std::vector<std::shared_ptr<TextureState>> images;
    // One per image, not one per frame: a present gives no sign of when its wait is over, but
    // getting the same image back from an acquisition shows that its semaphore can be signalled
    // again.
    std::vector<VkSemaphore> present_done;  // per image: the submission before its present
    std::vector<VkSemaphore> acquired_with;  // per image: the semaphore of its last acquisition
    struct Spare {
        VkSemaphore semaphore;
        std::uint64_t serial;  // free for a new acquisition once this submission is done
    };
    std::vector<Spare> spare;
    // Index into images, set from a successful acquisition until present or release_swapchain.
    std::optional<std::uint32_t> current;
    // Sticks until the next successful configure, so get_current_texture keeps reporting it
    // without touching the swapchain.
    std::optional<SurfaceStatus> after_present;  // outdated or lost, seen when presenting

    void release_swapchain();
    ~SurfaceState();
};

VkSurfaceKHR surface_handle(const Surface& surface) { return surface.state()->surface; }

// With the lock held: an acquisition that nothing waited for is waited for now, so that its
// semaphore can be destroyed or reused.
void settle_current_locked(SurfaceState& s) {
    // A null acquire_wait below means that no wait is owed. Otherwise a list holding just a
    // PresentCmd is submitted with no extra signal, as nothing will be presented from it.
    if (!s.current) return;
    auto& image = s.images[*s.current];
    if (image->acquire_wait != VK_NULL_HANDLE) {
        auto list = std::make_shared<CommandList>();
        list->label = "surface release";
        list->commands.push_back(PresentCmd{image});
        s.core->submit_locked(std::span(&list, 1), {});
    }
    s.current.reset();
}

// Drops all that hangs on the swapchain but leaves the swapchain handle itself, because configure
// still passes it on as oldSwapchain and the destructor destroys it afterwards. A null core means
// that the surface was never configured.
void SurfaceState::release_swapchain() {
    if (!core) return;
    std::lock_guard lock(core->mutex);
    settle_current_locked(*this);
    {
        // Taken while core->mutex is held; keep that order wherever both are needed. The wait
        // comes after the settling submission so that it covers that one too, and before any
        // semaphore is destroyed, since a pending submission may still use them.
        std::lock_guard queue_lock(core->queue_mutex);
        vk_check(vkQueueWaitIdle(core->queue), "vkQueueWaitIdle");
    }
    // Callers may still hold textures that share these states, while the VkImages go away with the
    // swapchain, so the states are marked rather than just dropped.
    for (auto& image : images) image->retired = true;
    images.clear();
    for (VkSemaphore s : present_done) vkDestroySemaphore(core->device, s, nullptr);
    for (VkSemaphore s : acquired_with)
        if (s != VK_NULL_HANDLE) vkDestroySemaphore(core->device, s, nullptr);
    for (auto& s : spare) vkDestroySemaphore(core->device, s.semaphore, nullptr);
    present_done.clear();
    acquired_with.clear();
    spare.clear();
}

// Vulkan wants the swapchain gone before its surface and the surface before its instance. The
// instance member is released after this body has run. A non-null swapchain implies a non-null
// core, since configure sets core first.
SurfaceState::~SurfaceState() {
    release_swapchain();
    if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(core->device, swapchain, nullptr);
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance->instance, surface, nullptr);
}

}  // namespace internal

using namespace internal;

namespace {

// Modes without a counterpart in PresentMode give nullopt, and capabilities leaves them out.
std::optional<PresentMode> present_mode(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_FIFO_KHR: return PresentMode::fifo;
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return PresentMode::fifo_relaxed;
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::immediate;
        case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::mailbox;
        default: return std::nullopt;
    }
}

VkPresentModeKHR to_vk(PresentMode mode) {
    switch (mode) {
        case PresentMode::fifo: return VK_PRESENT_MODE_FIFO_KHR;
        case PresentMode::fifo_relaxed: return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
        case PresentMode::immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
        case PresentMode::mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
    }
    // Reached only by a value outside the enumerators; FIFO is the mode that Vulkan requires
    // surfaces to support.
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Makes a binary semaphore, as no type info is chained to the create info; swapchain acquire and
// present accept no timeline semaphores. The caller owns the result.
VkSemaphore make_semaphore(VkDevice device) {
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    vk_check(vkCreateSemaphore(device, &info, nullptr, &semaphore), "vkCreateSemaphore");
    return semaphore;
}

// Asked afresh at each use, because the current extent follows the window's size.
VkSurfaceCapabilitiesKHR surface_caps(VkPhysicalDevice physical, VkSurfaceKHR surface) {
    VkSurfaceCapabilitiesKHR caps{};
    vk_check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps),
             "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    return caps;
}

}  // namespace

std::string_view surface_status_name(SurfaceStatus status) {
    switch (status) {
        case SurfaceStatus::success: return "success";
        case SurfaceStatus::suboptimal: return "suboptimal";
        case SurfaceStatus::timeout: return "timeout";
        case SurfaceStatus::occluded: return "occluded";
        case SurfaceStatus::outdated: return "outdated";
        case SurfaceStatus::lost: return "lost";
        case SurfaceStatus::validation_error: return "validation error";
    }
    return "unknown";
}

std::expected<Surface, std::string> Surface::create(const Instance& instance, SDL_Window* window) {
    auto state = std::make_shared<SurfaceState>();
    state->instance = instance.state();
    state->window = window;
    if (SDL_Vulkan_CreateSurface(window, instance.state()->instance, &state->surface) != SDL_TRUE)
        return std::unexpected("window surface: " + std::string(SDL_GetError()));
    return Surface(std::move(state));
}

// Returns the empty value, with no formats, when the adapter's queue family cannot present here or
// the adapter lacks swapchain support. default_configuration and configure both rely on that to
// refuse such an adapter.
SurfaceCapabilities Surface::capabilities(const Adapter& adapter) const {
    SurfaceCapabilities out;
    VkPhysicalDevice physical = adapter.state()->physical;
    // Starts false, so a query that fails without writing it counts as unsupported.
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(physical, adapter.state()->queue_family, state_->surface, &supported);
    if (!supported || !adapter.state()->swapchain) return out;
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, state_->surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, state_->surface, &count, formats.data());
    for (const auto& f : formats) {
        // configure creates swapchains in this colour space alone, so a format offered only with
        // another one must not be listed. Formats that from_vk cannot map are skipped, and each is
        // listed once, in the driver's order.
        if (f.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
        if (auto format = from_vk(f.format))
            if (std::find(out.formats.begin(), out.formats.end(), *format) == out.formats.end())
                out.formats.push_back(*format);
    }
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, state_->surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, state_->surface, &count, modes.data());
    for (auto mode : modes)
        if (auto m = present_mode(mode)) out.present_modes.push_back(*m);
    const auto caps = surface_caps(physical, state_->surface);
    // Offered whatever the driver reports, because configure resolves it to a bit that the surface
    // supports.
    out.alpha_modes.push_back(CompositeAlphaMode::automatic);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) out.alpha_modes.push_back(CompositeAlphaMode::opaque);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR)
        out.alpha_modes.push_back(CompositeAlphaMode::pre_multiplied);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR)
        out.alpha_modes.push_back(CompositeAlphaMode::post_multiplied);
    if (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) out.alpha_modes.push_back(CompositeAlphaMode::inherit);
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) out.usages = out.usages | TextureUsage::render_attachment;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) out.usages = out.usages | TextureUsage::copy_src;
    if (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) out.usages = out.usages | TextureUsage::copy_dst;
    return out;
}

std::optional<SurfaceConfiguration> Surface::default_configuration(const Adapter& adapter, std::uint32_t width,
                                                                   std::uint32_t height) const {
    const auto caps = capabilities(adapter);
    if (caps.formats.empty()) return std::nullopt;
    SurfaceConfiguration config;
    config.usage = TextureUsage::render_attachment;
    config.format = caps.formats.front();
    config.width = width;
    config.height = height;
    config.present_mode = PresentMode::fifo;
    config.desired_maximum_frame_latency = 2;
    config.alpha_mode = CompositeAlphaMode::automatic;
    return config;
}

std::optional<SurfaceConfiguration> Surface::configuration() const { return state_->config; }

std::expected<void, std::string> Surface::configure(const Device& device, const SurfaceConfiguration& config) const {
    SurfaceState& s = *state_;
    if (config.width == 0 || config.height == 0) return std::unexpected(std::string("surface size must be nonzero"));
    const auto& adapter = device.core()->adapter;
    const auto caps_list = capabilities(Adapter(adapter));
    if (std::find(caps_list.formats.begin(), caps_list.formats.end(), config.format) == caps_list.formats.end())
        return std::unexpected("the surface cannot present " + std::string(format_info(config.format).name));
    if (std::find(caps_list.present_modes.begin(), caps_list.present_modes.end(), config.present_mode) ==
        caps_list.present_modes.end())
        return std::unexpected(std::string("the surface does not offer that present mode"));

    // The checks above return before any state changes, so a rejected configuration leaves the
    // present swapchain and current image in use. From here on the old images are given up, even
    // if the creation below fails.
    VkSwapchainKHR old = s.swapchain;
    s.release_swapchain();
    s.core = device.core();
    DeviceCore& core = *s.core;
    const auto caps = surface_caps(adapter->physical, s.surface);
    VkExtent2D extent{config.width, config.height};
    // The surface's limits win over the request. With both limits at 300x200, a request for
    // 320x240 becomes 300x200, and that size is what configuration() reports afterwards.
    extent.width = std::clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height = std::clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
    // One image more than the latency, within the driver's bounds. Latency 2 asks for 3: a minimum
    // of 4 raises that to 4, and a maximum of 2 lowers it to 2. A maximum of 0 means no limit in
    // Vulkan, hence the test before the min.
    std::uint32_t images = std::max(caps.minImageCount, config.desired_maximum_frame_latency + 1);
    if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);

    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    switch (config.alpha_mode) {
        case CompositeAlphaMode::pre_multiplied: alpha = VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR; break;
        case CompositeAlphaMode::post_multiplied: alpha = VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR; break;
        case CompositeAlphaMode::inherit: alpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR; break;
        default: break;
    }
    // An unsupported alpha mode is replaced, not refused. For example, automatic starts as opaque,
    // and on a surface that supports only inherit the loop changes it to inherit.
    if (!(caps.supportedCompositeAlpha & alpha)) {
        for (VkCompositeAlphaFlagBitsKHR bit : {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
                                                VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                                                VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
            if (caps.supportedCompositeAlpha & bit) {
                alpha = bit;
                break;
            }
    }
    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Copy usages are added whenever the surface supports them, and the texture descriptors below
    // report the same set.
    usage |= caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);

    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = s.surface;
    info.minImageCount = images;
    info.imageFormat = to_vk(config.format);
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = to_vk(config.present_mode);
    info.clipped = VK_TRUE;
    info.oldSwapchain = old;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(core.device, &info, nullptr, &swapchain);
    // Passing old as oldSwapchain retires it even when the creation fails, so it is destroyed
    // before the result is looked at. On failure the null swapchain and empty config make
    // get_current_texture return validation_error.
    if (old != VK_NULL_HANDLE) vkDestroySwapchainKHR(core.device, old, nullptr);
    s.swapchain = VK_NULL_HANDLE;
    if (result != VK_SUCCESS) {
        s.config.reset();
        return std::unexpected("surface configuration: " + std::string(vk_result_name(result)));
    }
    s.swapchain = swapchain;
    s.extent = extent;
    s.config = config;
    s.config->width = extent.width;
    s.config->height = extent.height;
    s.after_present.reset();

    // The driver may make more images than minImageCount asked for, so the count is read back and
    // sizes the per-image vectors.
    std::uint32_t count = 0;
    vkGetSwapchainImagesKHR(core.device, swapchain, &count, nullptr);
    std::vector<VkImage> vk_images(count);
    vkGetSwapchainImagesKHR(core.device, swapchain, &count, vk_images.data());
    for (VkImage image : vk_images) {
        auto texture = std::make_shared<TextureState>();
        texture->core = s.core;
        texture->image = image;
        // The image belongs to the swapchain and is freed with it.
        texture->owned = false;
        texture->descriptor.label = "surface texture";
        texture->descriptor.size = {extent.width, extent.height, 1};
        texture->descriptor.format = config.format;
        texture->descriptor.usage = TextureUsage::render_attachment;
        if (usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) texture->descriptor.usage = texture->descriptor.usage | TextureUsage::copy_src;
        if (usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) texture->descriptor.usage = texture->descriptor.usage | TextureUsage::copy_dst;
        s.images.push_back(std::move(texture));
        s.present_done.push_back(make_semaphore(core.device));
        s.acquired_with.push_back(VK_NULL_HANDLE);
    }
    return {};
}

SurfaceTexture Surface::get_current_texture(std::chrono::nanoseconds timeout) const {
    SurfaceState& s = *state_;
    if (!s.config || s.swapchain == VK_NULL_HANDLE) return {SurfaceStatus::validation_error, std::nullopt};
    // The order of these tests matters: a status left by present comes before any new acquisition,
    // and an image already held is returned without looking at the window's size again.
    if (s.after_present) return {*s.after_present, std::nullopt};
    if (s.current) return {SurfaceStatus::success, Texture(s.images[*s.current])};
    DeviceCore& core = *s.core;

    const auto caps = surface_caps(core.adapter->physical, s.surface);
    if (caps.currentExtent.width == 0 || caps.currentExtent.height == 0) return {SurfaceStatus::occluded, std::nullopt};
    // An extent of 0xFFFFFFFF means that the surface takes its size from the swapchain, so there
    // is nothing to compare. Otherwise a 320x240 swapchain on a window now 200x150 is outdated,
    // even if the driver would still hand out images.
    if (caps.currentExtent.width != 0xFFFFFFFFu &&
        (caps.currentExtent.width != s.extent.width || caps.currentExtent.height != s.extent.height))
        return {SurfaceStatus::outdated, std::nullopt};

    VkSemaphore semaphore = VK_NULL_HANDLE;
    {
        std::lock_guard lock(core.mutex);
        const std::uint64_t done = core.completed_serial();
        // A spare semaphore may still be waited on by the submission noted with it. With serial 7
        // it is passed over while 6 is the last completed, and taken once 7 is. If none is free, a
        // new one is made.
        auto free = std::find_if(s.spare.begin(), s.spare.end(), [&](const auto& e) { return e.serial <= done; });
        if (free != s.spare.end()) {
            semaphore = free->semaphore;
            s.spare.erase(free);
        }
    }
    if (semaphore == VK_NULL_HANDLE) semaphore = make_semaphore(core.device);

    std::uint32_t index = 0;
    // A negative timeout becomes 0, which asks without waiting; cast directly to unsigned, -1
    // would be a nearly endless wait.
    const auto wait = static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 0));
    const VkResult result = vkAcquireNextImageKHR(core.device, s.swapchain, wait, semaphore, VK_NULL_HANDLE, &index);
    // VK_SUBOPTIMAL_KHR is a success code: the image is acquired and the semaphore will be
    // signalled, so it goes on below.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        // The semaphore was not signalled, so it is free at once.
        s.spare.push_back({semaphore, 0});
        switch (result) {
            case VK_TIMEOUT:
            case VK_NOT_READY: return {SurfaceStatus::timeout, std::nullopt};
            case VK_ERROR_OUT_OF_DATE_KHR: return {SurfaceStatus::outdated, std::nullopt};
            case VK_ERROR_SURFACE_LOST_KHR:
            case VK_ERROR_DEVICE_LOST: return {SurfaceStatus::lost, std::nullopt};
            default: return {SurfaceStatus::validation_error, std::nullopt};
        }
    }
    {
        std::lock_guard lock(core.mutex);
        auto& image = s.images[index];
        // The semaphore of this image's previous acquisition is replaced here. It becomes spare
        // under the image's last serial, read before new work can raise it, so it is not reused
        // while that work may still wait on it.
        if (s.acquired_with[index] != VK_NULL_HANDLE) s.spare.push_back({s.acquired_with[index], image->last_serial});
        s.acquired_with[index] = semaphore;
        image->acquire_wait = semaphore;
        image->layout = VK_IMAGE_LAYOUT_UNDEFINED;  // the earlier contents are gone
    }
    s.current = index;
    return {result == VK_SUBOPTIMAL_KHR ? SurfaceStatus::suboptimal : SurfaceStatus::success, Texture(s.images[index])};
}

// Submits a closing list for the current image that signals present_done, then queues the present
// to wait for that signal, so the display does not show the image before its drawing is finished.
void Surface::present() const {
    SurfaceState& s = *state_;
    check(s.current.has_value(), "GPU: present without a current surface texture");
    DeviceCore& core = *s.core;
    const std::uint32_t index = *s.current;
    {
        std::lock_guard lock(core.mutex);
        auto list = std::make_shared<CommandList>();
        list->label = "present";
        list->commands.push_back(PresentCmd{s.images[index]});
        SubmitExtras extras;
        extras.signal_binary = s.present_done[index];
        core.submit_locked(std::span(&list, 1), extras);
    }
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &s.present_done[index];
    info.swapchainCount = 1;
    info.pSwapchains = &s.swapchain;
    info.pImageIndices = &index;
    // The present may wait for the display, so only the queue is held: a loader thread's
    // uploads go on meanwhile.
    VkResult result = VK_SUCCESS;
    {
        // Vulkan requires that one thread at a time uses a queue, and submissions use this one as
        // well.
        std::lock_guard queue_lock(core.queue_mutex);
        result = vkQueuePresentKHR(core.queue, &info);
    }
    // The image is given up whatever the result. As present returns nothing, outdated and lost are
    // kept for the next get_current_texture; suboptimal is dropped here.
    s.current.reset();
    if (result == VK_ERROR_OUT_OF_DATE_KHR) s.after_present = SurfaceStatus::outdated;
    else if (result == VK_ERROR_SURFACE_LOST_KHR) s.after_present = SurfaceStatus::lost;
    else if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) vk_check(result, "vkQueuePresentKHR");
}

}  // namespace qm::gpu
