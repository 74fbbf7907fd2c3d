/*
 * Encodes the captured pictures with libx264 (libx264rgb when lossless) and the interleaved 16-bit
 * stereo sound with FLAC, and muxes both into Matroska through a custom I/O context that writes to
 * the caller's already-open FILE. The caller opens once, then mixes addFrame and addAudio calls,
 * then calls finish, then close (or lets the destructor run), which frees every FFmpeg object.
 * Sound is buffered in pendingAudio_ until whole encoder frames can be sent. Each picture's
 * duration waits in durations_, keyed by its millisecond timestamp, until the encoder emits its
 * packet. Bit-exact flags and fixed thread counts make repeated runs produce identical bytes.
 */
#include "capture/matroska_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The zeroed buffer keeps the returned string terminated whatever av_strerror writes.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

MatroskaWriter::~MatroskaWriter() { release(); }

// The I/O buffer is freed through io_->buffer, because the context may hold a different buffer
// from the one allocated. format_->pb is cleared so freeing the format context does not reach the
// freed I/O context. Each step accepts null, so release works after a partly failed open and runs
// harmlessly a second time when the destructor follows close.
void MatroskaWriter::release()
{
    if (io_ != nullptr)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
    if (format_ != nullptr)
        format_->pb = nullptr;
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    sws_freeContext(toYuv_);
    toYuv_ = nullptr;
}

bool MatroskaWriter::open(const Settings& settings, std::string& error)
{
    settings_ = settings;
    // The format is chosen by name; the path is used only as the file name the context carries,
    // since the bytes go through the custom I/O set below.
    int code = avformat_alloc_output_context2(&format_, nullptr, "matroska", settings.path.c_str());
    if (code < 0 || format_ == nullptr) {
        error = "cannot make a Matroska file: " + avError(code);
        return false;
    }
    // No random identifiers or dates: the same capture makes the same bytes.
    format_->flags |= AVFMT_FLAG_BITEXACT;

    // libx264rgb takes RGB24 directly, so the lossless path needs no colour conversion and stays
    // palette-exact.
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(settings.lossless ? "libx264rgb" : "libx264");
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (videoCodec == nullptr || audioCodec == nullptr) {
        error = "FFmpeg lacks the H.264 (libx264) or FLAC encoder";
        return false;
    }
    video_ = avcodec_alloc_context3(videoCodec);
    video_->width = settings.width;
    video_->height = settings.height;
    // A millisecond time base lets each picture's timestamp be the show's millisecond directly.
    video_->time_base = AVRational{1, 1000};
    // Frames come at the show's own times (25, 35 or 37 ms apart), each with
    // its own: no frame rate is stated, which a player would take as the rule.
    video_->framerate = AVRational{0, 1};
    video_->pix_fmt = settings.lossless ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
    // Fixed, so the bytes do not depend on the machine's cores. x264's frame
    // threads decide differently from run to run in the rate-controlled mode
    // (seen from about 78 s of a full-size capture on): one thread there.
    video_->thread_count = settings.lossless ? 2 : 1;
    video_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (settings.lossless) {
        av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
        av_opt_set_int(video_->priv_data, "qp", 0, 0);
    } else {
        av_opt_set(video_->priv_data, "preset", "veryfast", 0);
        av_opt_set_double(video_->priv_data, "crf", 18, 0);
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(video_, videoCodec, nullptr)) < 0) {
        error = "cannot start the video encoder: " + avError(code);
        return false;
    }

    audio_ = avcodec_alloc_context3(audioCodec);
    audio_->sample_fmt = AV_SAMPLE_FMT_S16;
    audio_->sample_rate = settings.sampleRate;
    av_channel_layout_default(&audio_->ch_layout, 2);
    // Audio timestamps count stereo sample frames, one tick per frame.
    audio_->time_base = AVRational{1, settings.sampleRate};
    audio_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((code = avcodec_open2(audio_, audioCodec, nullptr)) < 0) {
        error = "cannot start the FLAC encoder: " + avError(code);
        return false;
    }

    videoStream_ = avformat_new_stream(format_, nullptr);
    audioStream_ = avformat_new_stream(format_, nullptr);
    // Stream parameters are copied only after the encoders are opened, so they include whatever
    // headers the encoders produced.
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    videoStream_->time_base = video_->time_base;

    audioStream_->time_base = audio_->time_base;

    // Written through the file the caller made, never through a name that
    // FFmpeg would read as a URL ("pipe:1", "file:x").
    constexpr int ioBufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    // A write flag of 1 and the caller's FILE as the opaque pointer: every byte the muxer produces
    // goes through write and seek below.
    io_ = buffer == nullptr ? nullptr
                            : avio_alloc_context(buffer, ioBufferSize, 1, settings.file, nullptr, &MatroskaWriter::write,
                                                 &MatroskaWriter::seek);
    if (io_ == nullptr) {
        // The I/O context was not made, so the buffer is still ours to free.
        av_free(buffer);
        error = "out of memory for the file's buffer";
        return false;
    }
    format_->pb = io_;
    // Marks the I/O as the caller's, so libavformat leaves the context to release.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if ((code = avformat_write_header(format_, nullptr)) < 0) {
        error = settings.path + ": cannot write: " + avError(code);
        return false;
    }
    // finish refuses to run until the header exists.
    headerWritten_ = true;

    picture_ = av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = settings.width;
    picture_->height = settings.height;
    sound_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Only the picture gets a buffer here; the sound frame gets one per audio frame in
    // encodeAudioFrames.
    if (av_frame_get_buffer(picture_, 0) < 0) {
        error = "out of memory for a picture";
        return false;
    }
    // Only the yuv420p path converts. addFrame uses the presence of toYuv_ to choose between
    // scaling and copying rows.
    if (!settings.lossless)
        toYuv_ = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB24, settings.width, settings.height,
                                AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr,
                                nullptr);
    return true;
}

bool MatroskaWriter::addFrame(const std::uint8_t* rgb, std::int64_t ms, int durationMs, std::string& error)
{
    // The encoder may still hold a reference to the previous picture's buffer; this gives a buffer
    // that can be overwritten.
    if (av_frame_make_writable(picture_) < 0) {
        error = "out of memory for a picture";
        return false;
    }
    // The input rows are packed at width * 3 bytes, but the frame's rows may be padded to
    // linesize, hence the copy row by row.
    const int rowBytes = settings_.width * 3;
    if (toYuv_ != nullptr) {
        const std::uint8_t* source[1] = {rgb};
        const int stride[1] = {rowBytes};
        sws_scale(toYuv_, source, stride, 0, settings_.height, picture_->data, picture_->linesize);
    } else {
        for (int y = 0; y < settings_.height; ++y)
            std::memcpy(picture_->data[0] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[0],
                        rgb + static_cast<std::ptrdiff_t>(y) * rowBytes, static_cast<std::size_t>(rowBytes));
    }
    picture_->pts = ms;
    // Stored by timestamp because the encoder may emit packets in a different order; drain finds
    // the duration by the packet's pts.
    durations_[ms] = durationMs;
    return send(video_, videoStream_, picture_, error);
}

// One frame (or null: the end) into an encoder, and its packets into the file.
bool MatroskaWriter::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
{
    // A null frame puts the encoder into drain mode, and drain then ends on AVERROR_EOF.
    const int code = avcodec_send_frame(codec, frame);
    if (code < 0) {
        error = std::string(codec == video_ ? "video" : "FLAC") + " encoder: " + avError(code);
        return false;
    }
    return drain(codec, stream, error);
}

bool MatroskaWriter::addAudio(const std::int16_t* stereo, std::size_t frames, std::string& error)
{
    pendingAudio_.insert(pendingAudio_.end(), stereo, stereo + 2 * frames);
    return encodeAudioFrames(false, error);
}

bool MatroskaWriter::encodeAudioFrames(bool flush, std::string& error)
{
    // Falls back to 4096 frames when the encoder states no frame size. With a size of 4608, 10000
    // pending values send one frame of 4608 stereo frames and keep 784 values for later.
    const auto frameSize = static_cast<std::size_t>(audio_->frame_size > 0 ? audio_->frame_size : 4096);
    std::size_t used = 0;
    // When flushing, whatever remains goes out as one last, shorter frame.
    while (pendingAudio_.size() - used >= 2 * frameSize || (flush && pendingAudio_.size() > used)) {
        const std::size_t frames = std::min(frameSize, (pendingAudio_.size() - used) / 2);
        // Unreferenced first, since the encoder may still hold the previous frame's buffer.
        av_frame_unref(sound_);
        sound_->format = AV_SAMPLE_FMT_S16;
        sound_->sample_rate = settings_.sampleRate;
        sound_->nb_samples = static_cast<int>(frames);
        av_channel_layout_default(&sound_->ch_layout, 2);
        if (av_frame_get_buffer(sound_, 0) < 0) {
            error = "out of memory for sound";
            return false;
        }
        std::memcpy(sound_->data[0], pendingAudio_.data() + used, frames * 2 * sizeof(std::int16_t));
        sound_->pts = audioSamples_;
        audioSamples_ += static_cast<std::int64_t>(frames);
        used += 2 * frames;
        if (!send(audio_, audioStream_, sound_, error))
            return false;
    }
    // The consumed values are erased once, after the loop, rather than after each frame.
    pendingAudio_.erase(pendingAudio_.begin(), pendingAudio_.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

bool MatroskaWriter::drain(AVCodecContext* codec, AVStream* stream, std::string& error)
{
    for (;;) {
        int code = avcodec_receive_packet(codec, packet_);
        // EAGAIN means the encoder wants more input; EOF means it has been fully drained. Both end
        // this round without error.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0) {
            error = "encoder: " + avError(code);
            return false;
        }
        if (codec == video_) {
            // Each video packet takes the duration stored for its pts, and the entry is removed so
            // the map holds only frames still inside the encoder.
            const auto found = durations_.find(packet_->pts);
            if (found != durations_.end()) {
                packet_->duration = found->second;
                durations_.erase(found);
            }
        }
        // Converted from the encoder's time base to the stream's, which the muxer may have changed
        // when the header was written.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        code = av_interleaved_write_frame(format_, packet_);
        if (code < 0) {
            error = settings_.path + ": cannot write: " + avError(code);
            return false;
        }
    }
}

bool MatroskaWriter::finish(std::string& error)
{
    if (!headerWritten_)
        return false;
    // The remaining sound is sent first, then both encoders are drained to their end, before the
    // trailer is written.
    if (!encodeAudioFrames(true, error) || !send(video_, videoStream_, nullptr, error) ||
        !send(audio_, audioStream_, nullptr, error))
        return false;
    int code = av_write_trailer(format_);
    if (code >= 0) {
        // Flushing pushes the last buffered bytes through write, and io_->error then reports any
        // failure the callback returned.
        avio_flush(io_);
        code = io_->error;
    }
    if (code < 0) {
        error = settings_.path + ": cannot finish the file: " + avError(code);
        return false;
    }
    return true;
}

// Each buffer is flushed right away, so a full disk is reported at the write that hit it. If errno
// is not set, EIO is reported instead.
int MatroskaWriter::write(void* file, std::uint8_t* data, int size)
{
    auto* out = static_cast<std::FILE*>(file);
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), out) != static_cast<std::size_t>(size) ||
        std::fflush(out) != 0)
        return AVERROR(errno != 0 ? errno : EIO);
    return size;
}

std::int64_t MatroskaWriter::seek(void* file, std::int64_t offset, int whence)
{
    auto* out = static_cast<std::FILE*>(file);
    // A size query: the size is found by seeking to the end, and the previous position is then
    // restored.
    if (whence == AVSEEK_SIZE) {
        const auto here = ftello(out);
        if (here < 0 || fseeko(out, 0, SEEK_END) != 0)
            return AVERROR(errno);
        const auto size = ftello(out);
        fseeko(out, here, SEEK_SET);
        return size;
    }
    // The AVSEEK_FORCE bit is dropped; the remaining whence value is passed to fseeko as SEEK_SET,
    // SEEK_CUR or SEEK_END.
    if (fseeko(out, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return ftello(out);
}
