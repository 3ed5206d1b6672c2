-- New best scores from many devices: every request is a durable write.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

function init(args)
  math.randomseed(os.time() * 1000 + math.floor(os.clock() * 1000000) + math.random(1, 1000000))
end

function request()
  local device = string.format("bench-%d-%d", math.random(1, 1000000000), math.random(1, 1000000000))
  local body = string.format("gameType=Vornaline&deviceID=%s&playerName=Bench%d&playerScore=%d", device,
    math.random(0, 99999), math.random(0, 2000000))
  return wrk.format(nil, "/CommitRecord", nil, body)
end
