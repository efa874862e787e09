// SPDX-License-Identifier: BSD-2-Clause
// libavformat does the container work (TS, M2TS, Matroska, MPEG-PS, .sup,
// .idx/.sub, .ass); the program only copies packets out. Files of bare DVB
// subtitle PES packets are walked here (see Demuxer::OpenPes).
#include "player/demux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstring>

#include "player/mpeg_walk.h"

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

// The packet at the file's position: a private-stream-1 PES packet with its
// declared length (start codes of other streams, stuffing and stray bytes
// are skipped). False at the end of the file; a packet cut off by the end
// keeps the bytes that are there.
bool ReadPesPacket(std::FILE *f, Bytes *out) {
  uint32_t window = 0xFFFFFFFFu;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    window = window << 8 | static_cast<uint32_t>(c);
    if ((window & 0xFFFFFF00u) != 0x00000100u) continue;
    const uint8_t id = static_cast<uint8_t>(window);
    if (id < 0xBC) continue;  // not a PES stream id
    const int hi = std::fgetc(f);
    const int lo = hi == EOF ? EOF : std::fgetc(f);
    if (lo == EOF) return false;
    const size_t len = static_cast<size_t>(hi << 8 | lo);
    Bytes packet = {0, 0, 1, id, static_cast<uint8_t>(hi), static_cast<uint8_t>(lo)};
    packet.resize(6 + len);
    const size_t got = std::fread(packet.data() + 6, 1, len, f);
    packet.resize(6 + got);
    if (id != 0xBD) {
      window = 0xFFFFFFFFu;
      continue;
    }
    *out = std::move(packet);
    return true;
  }
  return false;
}

// The PES header's time stamp in milliseconds, kNoTime without one.
int64_t PesPtsMs(const Bytes &pes) {
  if (pes.size() < 14 || (pes[7] & 0x80) == 0) return kNoTime;
  const int64_t pts = (static_cast<int64_t>(pes[9] & 0x0E) << 29) |
                      (static_cast<int64_t>(pes[10]) << 22) |
                      (static_cast<int64_t>(pes[11] & 0xFE) << 14) |
                      (static_cast<int64_t>(pes[12]) << 7) | (pes[13] >> 1);
  return av_rescale_q(pts, AVRational{1, 90000}, AVRational{1, 1000});
}

// The PES data field, as libavformat's TS reader hands it over.
Bytes PesDataField(const Bytes &pes) {
  if (pes.size() < 9) return {};
  const size_t data = 9u + pes[8];
  if (data > pes.size()) return {};
  return Bytes(pes.begin() + static_cast<std::ptrdiff_t>(data), pes.end());
}

}  // namespace

Demuxer::~Demuxer() {
  if (pes_ != nullptr) std::fclose(pes_);
  av_packet_free(&pkt_);
  avformat_close_input(&fmt_);
}

bool Demuxer::OpenPes(const std::string &path) {
  if (path == "-") return false;  // a pipe cannot be peeked and given back
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t head[4] = {0, 0, 0, 0};
  Bytes first;
  // Only a file of PES packets (padding may come first) whose first private
  // stream 1 packet is a DVB subtitle one: a DVD program stream starts with
  // a pack header, and a PES stream of anything else is left to libavformat.
  const bool pes = std::fread(head, 1, 4, f) == 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 &&
                   head[3] >= 0xBD && std::fseek(f, 0, SEEK_SET) == 0 && ReadPesPacket(f, &first) &&
                   !DvbPesPayload(first).empty();
  if (!pes) {
    std::fclose(f);
    return false;
  }
  if (std::fseek(f, 0, SEEK_END) == 0) size_ = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  ReadPesPacket(f, &pes_next_);
  pes_ = f;
  Track t;
  t.codec = "dvb_subtitle";
  t.family = Family::kDvb;
  tracks_.push_back(t);
  first_track_of_.assign(1, 0);
  return true;
}

bool Demuxer::NextPes(Packet *packet) {
  Bytes pes, data;
  do {  // a packet without a data field carries nothing for the decoder
    pes.clear();
    if (!pes_next_.empty()) {
      pes.swap(pes_next_);
    } else if (!ReadPesPacket(pes_, &pes)) {
      return false;
    }
    data = PesDataField(pes);
  } while (data.empty());
  packet->pts_ms = PesPtsMs(pes);
  packet->duration_ms = kNoTime;
  packet->data = std::move(data);
  Track &track = tracks_[0];
  ++track.packet_count;
  if (packet->pts_ms != kNoTime) {
    if (track.first_ms == kNoTime || packet->pts_ms < track.first_ms)
      track.first_ms = packet->pts_ms;
    if (track.last_ms == kNoTime || packet->pts_ms > track.last_ms) track.last_ms = packet->pts_ms;
  }
  return true;
}

bool Demuxer::Open(const std::string &path, std::string *error) {
  if (OpenPes(path)) return true;
  // libavformat reads standard input as "pipe:0"; a file named "-" is
  // reached as "./-".
  const std::string url = path == "-" ? "pipe:0" : path;
  int rc = avformat_open_input(&fmt_, url.c_str(), nullptr, nullptr);
  const std::string shown = path == "-" ? "standard input" : path;
  if (rc < 0) {
    *error = "cannot open " + shown + ": " + AvError(rc);
    return false;
  }
  rc = avformat_find_stream_info(fmt_, nullptr);
  if (rc < 0) {
    *error = "cannot read " + shown + ": " + AvError(rc);
    return false;
  }
  pkt_ = av_packet_alloc();
  if (pkt_ == nullptr) {
    *error = "out of memory";
    return false;
  }
  size_ = fmt_->pb ? avio_size(fmt_->pb) : -1;

  int video_w = 0, video_h = 0;
  AVRational video_sar = {0, 1};
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    const AVCodecParameters *par = fmt_->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && video_w == 0) {
      video_w = par->width;
      video_h = par->height;
      // The container's word first (Matroska's display size), else the codec's.
      video_sar = av_guess_sample_aspect_ratio(fmt_, fmt_->streams[i], nullptr);
    }
  }

  const bool is_ts =
      fmt_->iformat && fmt_->iformat->name && strcmp(fmt_->iformat->name, "mpegts") == 0;
  first_track_of_.assign(fmt_->nb_streams, -1);
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    AVStream *st = fmt_->streams[i];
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
    if (video_sar.num > 0 && video_sar.den > 0) {
      base.video_sar_num = video_sar.num;
      base.video_sar_den = video_sar.den;
    }
    if (is_ts) base.pid = st->id;
    base.is_default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
    base.is_forced = (st->disposition & AV_DISPOSITION_FORCED) != 0;
    if (par->extradata && par->extradata_size > 0)
      base.extradata.assign(par->extradata, par->extradata + par->extradata_size);

    first_track_of_[i] = static_cast<int>(tracks_.size());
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
        t.number = static_cast<int>(tracks_.size());
        tracks_.push_back(t);
      }
    } else {
      if (services.size() == 1) {
        base.composition_page = services[0].composition;
        base.ancillary_page = services[0].ancillary;
      }
      base.number = static_cast<int>(tracks_.size());
      tracks_.push_back(base);
    }
  }
  return true;
}

bool Demuxer::Next(int *first_track, Packet *packet) {
  if (pes_ != nullptr) {
    *first_track = 0;
    return NextPes(packet);
  }
  if (fmt_ == nullptr || pkt_ == nullptr || tracks_.empty()) return false;
  while (av_read_frame(fmt_, pkt_) >= 0) {
    const int index = pkt_->stream_index;
    const int first = index >= 0 && index < static_cast<int>(first_track_of_.size())
                          ? first_track_of_[index]
                          : -1;
    if (first < 0) {
      av_packet_unref(pkt_);
      continue;
    }
    AVRational base = fmt_->streams[index]->time_base;
    packet->pts_ms = ToMs(pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts, base);
    packet->duration_ms = pkt_->duration > 0 ? ToMs(pkt_->duration, base) : kNoTime;
    packet->data.assign(pkt_->data, pkt_->data + pkt_->size);
    av_packet_unref(pkt_);
    *first_track = first;
    // Every service of a split PID sees every packet; each keeps its pages.
    for (size_t t = static_cast<size_t>(first);
         t < tracks_.size() && tracks_[t].container_stream == index; ++t) {
      Track &track = tracks_[t];
      ++track.packet_count;
      if (packet->pts_ms != kNoTime) {
        if (track.first_ms == kNoTime || packet->pts_ms < track.first_ms)
          track.first_ms = packet->pts_ms;
        if (track.last_ms == kNoTime || packet->pts_ms > track.last_ms)
          track.last_ms = packet->pts_ms;
      }
    }
    return true;
  }
  return false;
}

bool Demuxer::NextOf(const Track &track, Packet *packet) {
  int first = -1;
  while (Next(&first, packet))
    if (tracks_[static_cast<size_t>(first)].container_stream == track.container_stream) return true;
  return false;
}

int64_t Demuxer::position() const {
  if (pes_ != nullptr) return std::ftell(pes_);
  return fmt_ && fmt_->pb ? avio_tell(fmt_->pb) : 0;
}

Demuxed DemuxFile(const std::string &path, bool with_packets,
                  const std::function<void(int64_t, int64_t)> &progress) {
  Demuxed result;
  Demuxer demuxer;
  if (!demuxer.Open(path, &result.error)) return result;
  result.tracks = demuxer.tracks();
  if (with_packets) {
    Packet p;
    int first = 0;
    int64_t count = 0;
    while (demuxer.Next(&first, &p)) {
      // Every service of a split PID sees every packet; each keeps its pages.
      for (size_t t = static_cast<size_t>(first);
           t < result.tracks.size() &&
           result.tracks[t].container_stream ==
               result.tracks[static_cast<size_t>(first)].container_stream;
           ++t)
        result.tracks[t].packets.push_back(p);
      if (progress && (++count & 63) == 0) progress(demuxer.position(), demuxer.size());
    }
    if (progress) progress(demuxer.size(), demuxer.size());
    // The counts and times the reader kept as it went.
    for (size_t t = 0; t < result.tracks.size(); ++t) {
      Track &track = result.tracks[t];
      const Track &read = demuxer.tracks()[t];
      track.packet_count = read.packet_count;
      track.first_ms = read.first_ms;
      track.last_ms = read.last_ms;
    }
  }
  return result;
}

}  // namespace player
