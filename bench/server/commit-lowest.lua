-- New devices committing a score of 0: each lands at the lowest rank of the all-time board.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

function init(args)
  math.randomseed(os.time() * 1000 + math.floor(os.clock() * 1000000) + math.random(1, 1000000))
end

function request()
  local device = string.format("low-%d-%d", math.random(1, 1000000000), math.random(1, 1000000000))
  return wrk.format(nil, "/CommitRecord", nil,
    string.format("gameType=Vornaline&deviceID=%s&playerName=Low&playerScore=0", device))
end
