/*
 * Encodes the capture's pictures and sound with FFmpeg into an MP4 or Matroska file, written
 * through the caller's open FILE rather than a path. open builds the container, the H.264 encoder
 * (libx264rgb on RGB for lossless, libx264 on YUV 4:2:0 otherwise) and the AAC or FLAC encoder,
 * then writes the header; addFrame, repeatFrame and addAudio feed the encoders, and drain moves
 * each finished packet into the muxer. Without a constant rate, each frame's length waits in
 * durations_, keyed by its pts, until its packet comes out. finish flushes both encoders and
 * writes the trailer, and release, which the destructor calls, frees whatever open got as far as
 * making. Bit-exact flags throughout make the same capture give the same bytes.
 */
#include "capture/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// FFmpeg's text for a negative error code, in a buffer of the size FFmpeg gives for its messages.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// 64 KiB between FFmpeg and each FILE that ioFor wraps.
constexpr int ioBufferSize = 1 << 16;
// The video sites' own advice for a stereo upload.
constexpr std::int64_t aacBitRate = 320000;
// Visually transparent for this picture's flat colours and hard edges.
constexpr double uploadQuality = 18;

// A stream through `file` with our own callbacks, never through a name that
// FFmpeg would read as a URL ("pipe:1", "file:x").
AVIOContext* ioFor(std::FILE* file, bool writing, int (*readOrWrite)(void*, std::uint8_t*, int),
                   std::int64_t (*seek)(void*, std::int64_t, int))
{
    // The buffer must come from av_malloc: the context may replace it, and freeIo releases it with
    // av_freep.
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    // The one callback takes the write slot when writing and the read slot when reading; the seek
    // callback serves both.
    AVIOContext* io = buffer == nullptr ? nullptr
                                        : avio_alloc_context(buffer, ioBufferSize, writing ? 1 : 0, file,
                                                             writing ? nullptr : readOrWrite,
                                                             writing ? readOrWrite : nullptr, seek);
    // A context that failed to be made did not take the buffer, so it is freed here; a null buffer
    // frees nothing.
    if (io == nullptr)
        av_free(buffer);
    return io;
}

// BT.709 into the limited range (16-235, 16-240), in 16.16 fixed point: the
// matrix the stream is tagged with, computed the same on every machine.
constexpr int fixed(double v) { return static_cast<int>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
// BT.709's red and blue luma weights; green takes the rest, so the three sum to 1.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
// Limited range: luma spans 219 steps (16 to 235) and chroma 224 (16 to 240), out of the 255 of
// full range.
constexpr double lumaScale = 219.0 / 255.0, chromaScale = 224.0 / 255.0;
// For example, black (0,0,0) gives 16 and white (255,255,255) gives 235 once the offset and
// rounding in toYuv420 are applied.
constexpr int yr = fixed(lumaScale * kr), yg = fixed(lumaScale * kg), yb = fixed(lumaScale * kb);
// ur and ug sum to minus ub, so any grey, whatever its level, lands on the 128 offset; the margin
// of rounding is far larger than the fixed-point error.
constexpr int ur = fixed(-chromaScale * kr / (2 * (1 - kb))), ug = fixed(-chromaScale * kg / (2 * (1 - kb))),
              ub = fixed(chromaScale * 0.5);
// The V row keeps the same balance, with red positive.
constexpr int vr = fixed(chromaScale * 0.5), vg = fixed(-chromaScale * kg / (2 * (1 - kr))),
              vb = fixed(-chromaScale * kb / (2 * (1 - kr)));

// 0x00RRGGBB pixels to yuv420p: each chroma sample from its 2x2 block's mean colour.
void toYuv420(const std::uint32_t* xrgb, int width, int height, AVFrame* out)
{
    // Luma at full resolution, one sample per pixel.
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = xrgb + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* luma = out->data[0] + static_cast<std::ptrdiff_t>(y) * out->linesize[0];
        for (int x = 0; x < width; ++x) {
            const int r = static_cast<int>(row[x] >> 16 & 0xFF), g = static_cast<int>(row[x] >> 8 & 0xFF),
                      b = static_cast<int>(row[x] & 0xFF);
            // The 16 offset and half a step for rounding, both in 16.16, before the shift drops
            // the fraction.
            luma[x] = static_cast<std::uint8_t>((yr * r + yg * g + yb * b + (16 << 16) + (1 << 15)) >> 16);
        }
    }
    // Chroma rows and columns are half as many: each output sample comes from two input rows and
    // two columns.
    for (int y = 0; y < height / 2; ++y) {
        const std::uint32_t* top = xrgb + static_cast<std::ptrdiff_t>(2 * y) * width;
        const std::uint32_t* bottom = top + width;
        std::uint8_t* u = out->data[1] + static_cast<std::ptrdiff_t>(y) * out->linesize[1];
        std::uint8_t* v = out->data[2] + static_cast<std::ptrdiff_t>(y) * out->linesize[2];
        for (int x = 0; x < width / 2; ++x) {
            int r = 0, g = 0, b = 0;
            // Each channel sum covers four 8-bit values, so at most 1020.
            for (const std::uint32_t p : {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]}) {
                r += static_cast<int>(p >> 16 & 0xFF);
                g += static_cast<int>(p >> 8 & 0xFF);
                b += static_cast<int>(p & 0xFF);
            }
            // Sums of four: two more bits to drop, and the offset four times over.
            u[x] = static_cast<std::uint8_t>((ur * r + ug * g + ub * b + (128 << 18) + (1 << 17)) >> 18);
            v[x] = static_cast<std::uint8_t>((vr * r + vg * g + vb * b + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

// Packed three bytes per pixel, red first, for libx264rgb; the unused top byte of each 0x00RRGGBB
// pixel is dropped.
void toRgb24(const std::uint32_t* xrgb, int width, int height, AVFrame* out)
{
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = xrgb + static_cast<std::ptrdiff_t>(y) * width;
        std::uint8_t* p = out->data[0] + static_cast<std::ptrdiff_t>(y) * out->linesize[0];
        // p moves three bytes a pixel within the row, while each row starts at linesize, which may
        // exceed three times the width.
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<std::uint8_t>(row[x] >> 16);
            p[1] = static_cast<std::uint8_t>(row[x] >> 8);
            p[2] = static_cast<std::uint8_t>(row[x]);
        }
    }
}

// The buffer is taken from the context, not from ioFor's pointer, since FFmpeg may have swapped
// it; avio_context_free then nulls io, so a second call does nothing.
void freeIo(AVIOContext*& io)
{
    if (io != nullptr)
        av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace

VideoWriter::~VideoWriter() { release(); }

// The custom context is freed and detached from format_ before the format context goes, so nothing
// is left pointing at it; the av free functions take null and null their pointer,
// avformat_free_context excepted.
void VideoWriter::release()
{
    freeIo(io_);
    if (format_ != nullptr)
        format_->pb = nullptr;
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
}

// Lossless means libx264rgb on RGB24 at qp 0; otherwise libx264 on YUV 4:2:0 at a constant
// quality.
bool VideoWriter::openVideo(std::string& error)
{
    const bool rgb = settings_.picture == Picture::lossless;
    const AVCodec* codec = avcodec_find_encoder_by_name(rgb ? "libx264rgb" : "libx264");
    if (codec == nullptr) {
        error = "FFmpeg lacks the H.264 encoder (libx264)";
        return false;
    }
    video_ = avcodec_alloc_context3(codec);
    video_->width = settings_.width;
    video_->height = settings_.height;
    if (settings_.fps > 0) {
        video_->time_base = AVRational{1, settings_.fps};
        video_->framerate = AVRational{settings_.fps, 1};
    } else {
        // Frames come at the show's own times (25, 35 or 37 ms apart), each with
        // its own: no frame rate is stated, which a player would take as the rule.
        video_->time_base = AVRational{1, 1000};
        // A rate of 0/1 states no frame rate at all.
        video_->framerate = AVRational{0, 1};
    }
    video_->pix_fmt = rgb ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
    video_->flags |= AV_CODEC_FLAG_BITEXACT;
    // Containers that keep codec setup in their own header want it as extradata, not in the
    // stream.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Fixed, so the bytes do not depend on the machine's cores. x264's frame
    // threads give the same bytes every run at a constant rate, and with qp 0;
    // but the rate control of frames of varying length reads each one's
    // length from the next frame's time, which a frame thread may or may not
    // have yet: there the bytes differed on every try, and sliced threads,
    // which split each frame the same way every time, take their place.
    video_->thread_count = 2;
    // Sliced threads only for lossy frames of varying length; lossless runs at qp 0, which the
    // comment above finds stable with frame threads.
    if (settings_.picture != Picture::lossless && settings_.fps == 0)
        av_opt_set(video_->priv_data, "x264-params", "sliced-threads=1", 0);
    switch (settings_.picture) {
    case Picture::lossless:
        av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
        av_opt_set_int(video_->priv_data, "qp", 0, 0);
        break;
    case Picture::h264:
    case Picture::upload:
        av_opt_set(video_->priv_data, "preset", "veryfast", 0);
        av_opt_set(video_->priv_data, "profile", "high", 0);
        av_opt_set_double(video_->priv_data, "crf", uploadQuality, 0);
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        video_->color_range = AVCOL_RANGE_MPEG;
        // A keyframe every two seconds, as video sites ask, for seeking.
        video_->gop_size = settings_.fps > 0 ? 2 * settings_.fps : 250;
        break;
    }
    const int code = avcodec_open2(video_, codec, nullptr);
    if (code < 0) {
        error = "cannot start the video encoder: " + avError(code);
        return false;
    }
    return true;
}

bool VideoWriter::openSound(std::string& error)
{
    const bool aac = settings_.sound == Sound::aac;
    // AAC goes with the upload picture, FLAC otherwise, as VideoOutput chooses.
    const AVCodec* codec = avcodec_find_encoder(aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (codec == nullptr) {
        error = aac ? "FFmpeg lacks its AAC encoder" : "FFmpeg lacks its FLAC encoder";
        return false;
    }
    audio_ = avcodec_alloc_context3(codec);
    // The AAC encoder takes float planes, which encodeAudioFrames converts to; FLAC takes the
    // interleaved 16-bit samples as they come.
    audio_->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    audio_->sample_rate = settings_.sampleRate;
    av_channel_layout_default(&audio_->ch_layout, 2);
    // One tick per sample, so audio pts is a running sample count.
    audio_->time_base = AVRational{1, settings_.sampleRate};
    audio_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (aac) {
        audio_->bit_rate = aacBitRate;
        audio_->profile = FF_PROFILE_AAC_LOW;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int code = avcodec_open2(audio_, codec, nullptr);
    if (code < 0) {
        error = std::string("cannot start the ") + (aac ? "AAC" : "FLAC") + " encoder: " + avError(code);
        return false;
    }
    return true;
}

bool VideoWriter::open(const Settings& settings, std::string& error)
{
    // Kept for the later calls and for openReadBack, which reads readBack from it.
    settings_ = settings;
    const bool mp4 = settings.container == Container::mp4;
    // The format context comes first: openVideo and openSound read its output flags.
    int code = avformat_alloc_output_context2(&format_, nullptr, mp4 ? "mp4" : "matroska", nullptr);
    if (code < 0 || format_ == nullptr) {
        error = std::string("cannot make ") + (mp4 ? "an MP4" : "a Matroska") + " file: " + avError(code);
        return false;
    }
    // No random identifiers or dates: the same capture makes the same bytes.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    if (!openVideo(error) || !openSound(error))
        return false;

    // The streams come after both encoders are open, so their parameters can be copied into them.
    videoStream_ = avformat_new_stream(format_, nullptr);
    audioStream_ = avformat_new_stream(format_, nullptr);
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    // Only requested: writing the header may change a stream's time base, which is why drain
    // rescales every packet.
    videoStream_->time_base = video_->time_base;
    if (settings.fps > 0)
        videoStream_->avg_frame_rate = videoStream_->r_frame_rate = video_->framerate;
    audioStream_->time_base = audio_->time_base;

    io_ = ioFor(settings.file, true, &VideoWriter::write, &VideoWriter::seek);
    if (io_ == nullptr) {
        error = "out of memory for the file's buffer";
        return false;
    }
    format_->pb = io_;
    // Marks pb as the caller's, so FFmpeg does not close it on its own.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    if (mp4) {
        // The index at the front, so a player can start while the file downloads:
        // the muxer reads the file back, through our own reader of it.
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The static callbacks find this writer, and so its settings, through opaque.
        format_->opaque = this;
        format_->io_open = &VideoWriter::openReadBack;
        format_->io_close2 = &VideoWriter::closeReadBack;
    }
    code = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (code < 0) {
        error = settings.path + ": cannot write: " + avError(code);
        return false;
    }
    // finish refuses a writer whose header was never written.
    headerWritten_ = true;

    picture_ = av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = settings.width;
    picture_->height = settings.height;
    sound_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (av_frame_get_buffer(picture_, 0) < 0) {
        error = "out of memory for a picture";
        return false;
    }
    return true;
}

bool VideoWriter::addFrame(const std::uint32_t* xrgb, std::int64_t pts, int duration, std::string& error)
{
    // The encoder may still hold the previous picture's buffer; this gives a fresh one before the
    // conversion writes over it.
    if (av_frame_make_writable(picture_) < 0) {
        error = "out of memory for a picture";
        return false;
    }
    if (settings_.picture == Picture::lossless)
        toRgb24(xrgb, settings_.width, settings_.height, picture_);
    else
        toYuv420(xrgb, settings_.width, settings_.height, picture_);
    return repeatFrame(pts, duration, error);
}

// Sends picture_ as it stands under a new pts, unconverted, so a repeated frame costs no scaling
// or conversion.
bool VideoWriter::repeatFrame(std::int64_t pts, int duration, std::string& error)
{
    picture_->pts = pts;
    // At a constant rate every frame lasts one tick: nothing to remember.
    if (settings_.fps == 0)
        durations_[pts] = duration;
    return send(video_, videoStream_, picture_, error);
}

// One frame (or null: the end) into an encoder, and its packets into the file.
bool VideoWriter::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
{
    // A null frame puts the encoder into draining, after which drain reads until the end.
    const int code = avcodec_send_frame(codec, frame);
    if (code < 0) {
        error = std::string(codec == video_ ? "video" : "sound") + " encoder: " + avError(code);
        return false;
    }
    return drain(codec, stream, error);
}

bool VideoWriter::addAudio(const std::int16_t* stereo, std::size_t frames, std::string& error)
{
    // Interleaved stereo, two values per frame; encodeAudioFrames takes whole encoder frames and
    // leaves any remainder here for the next call.
    pendingAudio_.insert(pendingAudio_.end(), stereo, stereo + 2 * frames);
    return encodeAudioFrames(false, error);
}

bool VideoWriter::encodeAudioFrames(bool flush, std::string& error)
{
    // An encoder that states no frame size gets chunks of 4096.
    const auto frameSize = static_cast<std::size_t>(audio_->frame_size > 0 ? audio_->frame_size : 4096);
    std::size_t used = 0;
    // For example, with 1024-sample AAC frames and 5000 values pending, two frames go out and 904
    // values wait; only the flush sends a short last frame.
    while (pendingAudio_.size() - used >= 2 * frameSize || (flush && pendingAudio_.size() > used)) {
        const std::size_t frames = std::min(frameSize, (pendingAudio_.size() - used) / 2);
        // A fresh buffer for each frame, as the encoder may keep a reference to the last.
        av_frame_unref(sound_);
        sound_->format = audio_->sample_fmt;
        sound_->sample_rate = settings_.sampleRate;
        sound_->nb_samples = static_cast<int>(frames);
        av_channel_layout_default(&sound_->ch_layout, 2);
        if (av_frame_get_buffer(sound_, 0) < 0) {
            error = "out of memory for sound";
            return false;
        }
        const std::int16_t* samples = pendingAudio_.data() + used;
        if (audio_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            for (std::size_t c = 0; c < 2; ++c) {
                auto* plane = reinterpret_cast<float*>(sound_->data[c]);
                for (std::size_t i = 0; i < frames; ++i)
                    plane[i] = static_cast<float>(samples[2 * i + c]) / 32768.0f;
            }
        } else {
            std::memcpy(sound_->data[0], samples, frames * 2 * sizeof(std::int16_t));
        }
        // Set before the count moves on, so the first frame's pts is 0.
        sound_->pts = audioSamples_;
        audioSamples_ += static_cast<std::int64_t>(frames);
        used += 2 * frames;
        if (!send(audio_, audioStream_, sound_, error))
            return false;
    }
    // Consumed values are dropped once, after the loop, rather than per frame.
    pendingAudio_.erase(pendingAudio_.begin(), pendingAudio_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

bool VideoWriter::drain(AVCodecContext* codec, AVStream* stream, std::string& error)
{
    for (;;) {
        // EAGAIN means the encoder wants more input; EOF follows a flush.
        int code = avcodec_receive_packet(codec, packet_);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0) {
            error = "encoder: " + avError(code);
            return false;
        }
        // At a constant rate every frame lasts one tick of the 1/fps time base.
        if (codec == video_ && settings_.fps > 0) {
            packet_->duration = 1;
        } else if (codec == video_) {
            // Packets can leave in another order than frames entered, so each one's length is
            // found by its pts and then forgotten.
            const auto found = durations_.find(packet_->pts);
            if (found != durations_.end()) {
                packet_->duration = found->second;
                durations_.erase(found);
            }
        }
        // From the encoder's ticks to whatever time base the muxer settled on.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Buffers packets so audio and video are stored in order of time.
        code = av_interleaved_write_frame(format_, packet_);
        if (code < 0) {
            error = settings_.path + ": cannot write: " + avError(code);
            return false;
        }
    }
}

bool VideoWriter::finish(std::string& error)
{
    if (!headerWritten_)
        return false;
    // Leftover audio goes first, then both encoders are drained in turn before the trailer.
    if (!encodeAudioFrames(true, error) || !send(video_, videoStream_, nullptr, error) ||
        !send(audio_, audioStream_, nullptr, error))
        return false;
    int code = av_write_trailer(format_);
    if (code >= 0) {
        avio_flush(io_);
        // A write that failed in the callback shows in the context's error, even when the trailer
        // call succeeded.
        code = io_->error;
    }
    if (code < 0) {
        error = settings_.path + ": cannot finish the file: " + avError(code);
        return false;
    }
    return true;
}

int VideoWriter::write(void* file, std::uint8_t* data, int size)
{
    auto* out = static_cast<std::FILE*>(file);
    // Flushing each write makes a failure show here rather than at close.
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), out) != static_cast<std::size_t>(size) ||
        std::fflush(out) != 0)
        return AVERROR(errno != 0 ? errno : EIO);
    return size;
}

int VideoWriter::read(void* file, std::uint8_t* data, int size)
{
    auto* in = static_cast<std::FILE*>(file);
    const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(size), in);
    // FFmpeg wants EOF reported, not a read of zero bytes.
    if (got == 0)
        return std::ferror(in) ? AVERROR(EIO) : AVERROR_EOF;
    return static_cast<int>(got);
}

std::int64_t VideoWriter::seek(void* file, std::int64_t offset, int whence)
{
    auto* out = static_cast<std::FILE*>(file);
    // AVSEEK_SIZE asks for the file's size: found at the end, then the old position is restored.
    if (whence == AVSEEK_SIZE) {
        const auto here = ftello(out);
        if (here < 0 || fseeko(out, 0, SEEK_END) != 0)
            return AVERROR(errno);
        const auto size = ftello(out);
        fseeko(out, here, SEEK_SET);
        return size;
    }
    // The force bit is dropped; what remains is SEEK_SET, SEEK_CUR or SEEK_END, which FFmpeg
    // shares with stdio.
    if (fseeko(out, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    // FFmpeg expects the new position back.
    return ftello(out);
}

// The muxer asks to read back the file it writes (whatever name it gives):
// the caller's plain path, opened read-only.
int VideoWriter::openReadBack(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**)
{
    const auto* self = static_cast<const VideoWriter*>(s->opaque);
    // Only reading is allowed, and only from a path given in the settings.
    if ((flags & AVIO_FLAG_WRITE) != 0 || self == nullptr || self->settings_.readBack.empty())
        return AVERROR(EPERM);
    std::FILE* in = std::fopen(self->settings_.readBack.c_str(), "rb");
    if (in == nullptr)
        return AVERROR(errno);
    *pb = ioFor(in, false, &VideoWriter::read, &VideoWriter::seek);
    if (*pb == nullptr) {
        std::fclose(in);
        return AVERROR(ENOMEM);
    }
    return 0;
}

int VideoWriter::closeReadBack(AVFormatContext*, AVIOContext* pb)
{
    if (pb == nullptr)
        return 0;
    // Taken before freeIo, which frees the context that holds it.
    auto* in = static_cast<std::FILE*>(pb->opaque);
    freeIo(pb);
    return in != nullptr && std::fclose(in) != 0 ? AVERROR(errno) : 0;
}
