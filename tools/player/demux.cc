// libavformat does the container work (TS, M2TS, Matroska, MPEG-PS, .sup,
// .idx/.sub, .ass); the program only copies packets out.
#include "player/demux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstring>

namespace player {

namespace {

Family FamilyOf(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_DVB_SUBTITLE:
      return Family::kDvb;
    case AV_CODEC_ID_HDMV_PGS_SUBTITLE:
      return Family::kPgs;
    case AV_CODEC_ID_DVD_SUBTITLE:
      return Family::kIdxsub;
    case AV_CODEC_ID_ASS:
    case AV_CODEC_ID_SSA:
      return Family::kAss;
    default:
      return Family::kUnknown;
  }
}

int64_t ToMs(int64_t ts, AVRational base) {
  if (ts == AV_NOPTS_VALUE) return kNoTime;
  return av_rescale_q(ts, base, AVRational{1, 1000});
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

// A DVB subtitling descriptor may list several services on one PID; the
// demuxers hand them over as extradata: TS 5 bytes per service (composition
// page, ancillary page, subtitling type) after FFmpeg's own layout of 4 or 5
// bytes each, Matroska one 5-byte entry.
struct DvbService {
  int composition, ancillary;
};

std::vector<DvbService> DvbServices(const std::vector<uint8_t> &extra, int count_hint) {
  std::vector<DvbService> services;
  size_t step = 0;
  if (count_hint > 0 && extra.size() == static_cast<size_t>(count_hint) * 5)
    step = 5;
  else if (count_hint > 0 && extra.size() == static_cast<size_t>(count_hint) * 4)
    step = 4;
  else if (extra.size() >= 4 && extra.size() % 5 == 0)
    step = 5;
  else if (extra.size() >= 4 && extra.size() % 4 == 0)
    step = 4;
  for (size_t at = 0; step != 0 && at + 4 <= extra.size(); at += step)
    services.push_back({extra[at] << 8 | extra[at + 1], extra[at + 2] << 8 | extra[at + 3]});
  return services;
}

// "eng,fre" in TS language tags when a PID carries several services.
std::vector<std::string> SplitLanguages(const std::string &tag) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= tag.size()) {
    size_t comma = tag.find(',', start);
    if (comma == std::string::npos) comma = tag.size();
    out.push_back(tag.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

}  // namespace

Demuxed DemuxFile(const std::string &path, bool with_packets,
                  const std::function<void(int64_t, int64_t)> &progress) {
  Demuxed result;
  AVFormatContext *fmt = nullptr;
  int rc = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    result.error = "cannot open " + path + ": " + AvError(rc);
    return result;
  }
  rc = avformat_find_stream_info(fmt, nullptr);
  if (rc < 0) {
    result.error = "cannot read " + path + ": " + AvError(rc);
    avformat_close_input(&fmt);
    return result;
  }

  int video_w = 0, video_h = 0;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters *par = fmt->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && video_w == 0) {
      video_w = par->width;
      video_h = par->height;
    }
  }

  std::vector<int> first_track_of(fmt->nb_streams, -1);
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVStream *st = fmt->streams[i];
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_SUBTITLE) {
      st->discard = AVDISCARD_ALL;
      continue;
    }
    Track base;
    base.container_stream = static_cast<int>(i);
    base.codec = avcodec_get_name(par->codec_id);
    base.family = FamilyOf(par->codec_id);
    const AVDictionaryEntry *lang = av_dict_get(st->metadata, "language", nullptr, 0);
    base.language = lang ? lang->value : "";
    base.width = par->width;
    base.height = par->height;
    base.video_width = video_w;
    base.video_height = video_h;
    if (par->extradata && par->extradata_size > 0)
      base.extradata.assign(par->extradata, par->extradata + par->extradata_size);

    first_track_of[i] = static_cast<int>(result.tracks.size());
    std::vector<std::string> langs = SplitLanguages(base.language);
    std::vector<DvbService> services;
    if (base.family == Family::kDvb)
      services = DvbServices(base.extradata, static_cast<int>(langs.size()));
    if (services.size() > 1) {
      for (size_t s = 0; s < services.size(); ++s) {
        Track t = base;
        t.composition_page = services[s].composition;
        t.ancillary_page = services[s].ancillary;
        if (langs.size() == services.size()) t.language = langs[s];
        t.number = static_cast<int>(result.tracks.size());
        result.tracks.push_back(t);
      }
    } else {
      if (services.size() == 1) {
        base.composition_page = services[0].composition;
        base.ancillary_page = services[0].ancillary;
      }
      base.number = static_cast<int>(result.tracks.size());
      result.tracks.push_back(base);
    }
  }

  if (with_packets && !result.tracks.empty()) {
    AVPacket *pkt = av_packet_alloc();
    int64_t file_size = fmt->pb ? avio_size(fmt->pb) : -1;
    int64_t count = 0;
    while (pkt && av_read_frame(fmt, pkt) >= 0) {
      int first =
          pkt->stream_index >= 0 && pkt->stream_index < static_cast<int>(first_track_of.size())
              ? first_track_of[pkt->stream_index]
              : -1;
      if (first >= 0) {
        AVRational base = fmt->streams[pkt->stream_index]->time_base;
        Packet p;
        p.pts_ms = ToMs(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts, base);
        p.duration_ms = pkt->duration > 0 ? ToMs(pkt->duration, base) : kNoTime;
        p.data.assign(pkt->data, pkt->data + pkt->size);
        // Every service of a split PID sees every packet; each keeps its pages.
        for (size_t t = static_cast<size_t>(first);
             t < result.tracks.size() && result.tracks[t].container_stream == pkt->stream_index;
             ++t)
          result.tracks[t].packets.push_back(p);
      }
      av_packet_unref(pkt);
      if (progress && (++count & 63) == 0 && fmt->pb) progress(avio_tell(fmt->pb), file_size);
    }
    av_packet_free(&pkt);
    if (progress && fmt->pb) progress(file_size, file_size);
  }
  avformat_close_input(&fmt);
  return result;
}

}  // namespace player
