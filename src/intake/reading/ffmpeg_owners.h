// Owners of FFmpeg's objects: each frees its object with the library's own
// call when it goes.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tallowick {

// Most of these library calls take the address of a pointer so as to null it; here that is the
// functor's own parameter, a copy. A unique_ptr does not call its deleter when it holds null.
struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct CodecParametersFree {
  void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
// Drops the frame's references to its buffers too; data that another frame also references stays.
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// Closes the input and frees its streams with it. An I/O context supplied by the caller is left
// alone, so that one needs an owner of its own, which must outlive this one.
struct FormatContextClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct IoContextFree {
  void operator()(AVIOContext* context) const {
    // Freeing the context does not free its buffer, so the buffer goes first, while the context
    // can still be read. It is taken from the context because FFmpeg may have replaced the one
    // first given.
    av_freep(&context->buffer);
    avio_context_free(&context);
  }
};
struct ScalerFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResamplerFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FilterGraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
// Buffers still in use keep the pool's memory alive until the last of them is released.
struct BufferPoolFree {
  void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
struct ParserClose {
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

using CodecContextOwner = std::unique_ptr<AVCodecContext, CodecContextFree>;
using CodecParametersOwner = std::unique_ptr<AVCodecParameters, CodecParametersFree>;
using FrameOwner = std::unique_ptr<AVFrame, FrameFree>;
using PacketOwner = std::unique_ptr<AVPacket, PacketFree>;
using FormatContextOwner = std::unique_ptr<AVFormatContext, FormatContextClose>;
using IoContextOwner = std::unique_ptr<AVIOContext, IoContextFree>;
using ScalerOwner = std::unique_ptr<SwsContext, ScalerFree>;
using ResamplerOwner = std::unique_ptr<SwrContext, ResamplerFree>;
using FilterGraphOwner = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using BufferPoolOwner = std::unique_ptr<AVBufferPool, BufferPoolFree>;
using ParserOwner = std::unique_ptr<AVCodecParserContext, ParserClose>;

}  // namespace tallowick
